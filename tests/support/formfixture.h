#pragma once

#include "common/textfile.h"
#include "monitor/ui/mainform.h"
#include "tests/support/controllerfixture.h"

// The settings window bound to a controller (see ControllerFixture), with recorders in place of
// its message boxes, the close question and the file choosers.
class FormFixture : public ControllerFixture {
protected:
    void TearDown() override {
        form.reset();
        ControllerFixture::TearDown();
    }

    TMainForm& Create(const QStringList& arguments = {"RingWatch"}) {
        form.reset();
        RingWatchController& c = Make();
        form = std::make_unique<TMainForm>(c);
        form->dialogs.message = [this](const QString& text) { messages.append(text); };
        form->dialogs.warning = [this](const QString& text) { warnings.append(text); };
        form->dialogs.error = [this](const QString& text) { errors.append(text); };
        form->dialogs.confirm = [this](const QString& text) {
            questions.append(text);
            return confirmAnswer;
        };
        form->FormCreate(arguments);
        return *form;
    }

    // Starts the window with an address book written by the Windows version (CP932).
    TMainForm& CreateWithBook() {
        EXPECT_TRUE(WriteTextFile("address.lst", {"0312345678,山田", "0501234567,佐藤"},
                                  TextEncoding::Cp932));
        return Create();
    }

    // Ends the program as its last window goes: window first, then the controller.
    void End() {
        form.reset();
        controller.reset();
    }

    std::unique_ptr<TMainForm> form;
    QStringList questions;
    bool confirmAnswer = false;
};
