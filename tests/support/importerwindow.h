#pragma once

#include "importer/ui/importform.h"
#include "testkit/tempprofile.h"
#include "testkit/wait.h"

#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <memory>

// Three contacts as a phone exports them: a name with two numbers, the same name again with
// one of them written another way, and a number without a name.
inline const QByteArray kCards =
    QString::fromUtf16(u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田 太郎\r\n"
                       u"TEL;TYPE=CELL:+81 90-1234-5678\r\nTEL:03-1111-2222\r\nEND:VCARD\r\n"
                       u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田 太郎\r\nTEL:09012345678\r\n"
                       u"END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nTEL:0120-000-000\r\n"
                       u"END:VCARD\r\n")
        .toUtf8();

// PhonebookPull's window in a throw-away profile, its boxes recorded and its file chooser
// answered by the test.
class Sources : public ::testing::Test {
protected:
    std::unique_ptr<phonebookpull::TForm1>
    Open(const ImporterSettings& settings = ImporterSettings::Load()) {
        auto form = std::make_unique<phonebookpull::TForm1>(settings);
        form->showMessage = [this](const QString& text) { messages.append(text); };
        form->showError = [this](const QString& text) { errors.append(text); };
        form->chooseVCardFile = [this] { return chosenFile; };
        form->show();
        return form;
    }

    // The user picks the source in the list, as with the mouse.
    static void Choose(phonebookpull::TForm1& form, int source) {
        form.SourceBox->setCurrentIndex(source);
        ASSERT_EQ(form.SourcePages->currentIndex(), source) << "the source's own fields shown";
    }

    static void Import(phonebookpull::TForm1& form) {
        ASSERT_TRUE(form.Button1->isEnabled());
        form.Button1->click();
        EXPECT_TRUE(WaitUntil([&] { return !form.Importing(); }, 20000));
    }

    TempProfile profile;
    QString chosenFile;
    QStringList messages, errors;
};
