// The call side of the settings window: it shows what the controller's call handler did (the
// balloon, the call log memo) and forwards the call-related events.
#include "common/textfile.h"
#include "monitor/app/controller.h"
#include "monitor/calls/callhistory.h"
#include "monitor/ui/historyform.h"
#include "monitor/ui/mailform.h"
#include "monitor/ui/mainform.h"
#include "monitor/ui/trayicon.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void TMainForm::ShowCall() {
    const CallBalloonState& balloon = controller_.Balloon();
    TrayIcon1->SetBalloon(balloon.title, balloon.text, balloon.icon, balloon.timeoutMs,
                          balloon.toolTip);
}

void TMainForm::ShowLoggedCall(const QString& line, bool oldestDropped) {
    showingLog_ = true;
    // The memo follows the change in place, without laying out the whole log again.
    if (oldestDropped) {
        QTextCursor first(History->document()->firstBlock());
        first.select(QTextCursor::BlockUnderCursor);
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    History->appendPlainText(line);
    showingLog_ = false;
}

void TMainForm::ShowCallLog() {
    showingLog_ = true;
    History->setPlainText(controller_.History().Lines().join(u'\n'));
    showingLog_ = false;
}

void TMainForm::TrayIcon1Click() {
    controller_.ShowBalloonAgain();
}

bool TMainForm::TrayIcon1BalloonClick() {
    QString error;
    if (!controller_.WriteBalloonCallFile(&error)) {
        dialogs.error(error); // a click has no call to end: the user is told
        return false;
    }
    return true;
}

void TMainForm::N9Click() {
    THistryForm window(
        HistoryRows(controller_.History().Lines(),
                    [this](const QString& no) { return controller_.GetUserName(no); }),
        this);
    dialogs.showModal(&window);
}

void TMainForm::EventModeChange(int index) {
    controller_.SetEventMode(index);
    switch (index) {
    case 0: {
        const QString path = dialogs.chooseSaveFile(lastProgramFolder_);
        if (!path.isEmpty())
            controller_.StoreCallFile(path);
        break;
    }
    case 1: {
        const QString path = dialogs.chooseProgram(lastProgramFolder_);
        if (!path.isEmpty()) {
            lastProgramFolder_ = QFileInfo(path).absolutePath();
            controller_.StoreCallProgram(path);
        }
        break;
    }
    case 2: {
        TeMailForm mailForm(controller_, this);
        dialogs.showModal(&mailForm);
        break;
    }
    default:
        break;
    }
}
