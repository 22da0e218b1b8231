// The call handling of the settings window: every call, whatever its source, ends in
// IncomingCall. The rules live in monitor/calls; this binds them to the window's state.
#include "common/timers.h"
#include "monitor/calls/addressbook.h"
#include "monitor/calls/callactions.h"
#include "monitor/calls/callhistory.h"
#include "monitor/calls/calllines.h"
#include "monitor/calls/calllisteners.h"
#include "monitor/calls/callmail.h"
#include "monitor/calls/incomingcall.h"
#include "monitor/calls/smtpsender.h"
#include "monitor/shell/aboutbox.h"
#include "monitor/shell/historyform.h"
#include "monitor/shell/mailform.h"
#include "monitor/shell/mainform.h"
#include "monitor/shell/settings.h"
#include "monitor/shell/trayicon.h"
#include "monitor/sip/sipclient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Text from the syslog or relay listener is parsed into numbers and handed to IncomingCall, which
// sets the balloon, icon and Timer1, then writes the call log, then runs the action chosen by
// rEVENTMODE. The tray icon's balloon is shared state: the call file takes its title from there,
// so the balloon must be set before the file is written. A syslog call goes on to RelayStep only
// when IncomingCall returned true. The History memo is the source for both the log file and the
// history window.
Q_LOGGING_CATEGORY(lcCall, "ringwatch.call")

namespace {
const QString kAddressFile = QStringLiteral("address.lst");
const QString kHistoryFile = QStringLiteral("history.txt");
} // namespace

bool TMainForm::IncomingCall(const QString& getNo, const QString& myNo) {
    const QString name = DM->GetUserName(getNo);
    const CallBalloon balloon = MakeCallBalloon(name, getNo, QTime::currentTime());
    // Set even when it is not shown below: WriteBalloonCallFile reads the title back, and
    // TrayIcon1Click can show the balloon later.
    TrayIcon1->SetBalloon(balloon.title, balloon.text, QSystemTrayIcon::Information,
                          kBalloonTimeoutMs);
    TrayIcon1->SetToolTip(getNo);
    if (DM->rRegExeNo < 0)
        TrayIcon1->ShowBalloon();
    // Without a SIP client the call still gets its icon, the offline one.
    const bool connected = sip && sip->IsConnected();
    SetTrayIcon(connected ? TrayIcon::kCallOnline : TrayIcon::kCallOffline);
    // The call icon lasts as long as the balloon's timeout; Timer1Timer then puts the idle icon
    // back.
    SetTimerInterval(Timer1, kBalloonTimeoutMs);
    EnableTimer(Timer1);
    qCInfo(lcCall).noquote() << QStringLiteral("call from %1%2 to %3: %4")
                                    .arg(getNo.isEmpty() ? QStringLiteral("(no number)") : getNo,
                                         name.isEmpty() ? QString() : " (" + name + ")",
                                         myNo.isEmpty() ? QStringLiteral("-") : myNo,
                                         QString(balloon.text).replace("\r\n", " "));

    // A log that cannot be written ends the handling: the chosen action is skipped and a syslog
    // call is not relayed, though balloon and icon have already changed.
    if (HisChk->isChecked() && !AppendHistory(getNo))
        return false;

    switch (DM->rEVENTMODE) {
    case 0:
        if (!WriteBalloonCallFile(nullptr))
            return false;
        break;
    case 1:
        // Unlike a failed call file, a program that does not start or a mail that is not sent
        // leaves the result true, so the call still counts as handled.
        if (!StartCallProgram(DM->rRUNPROGRAM, getNo))
            qCInfo(lcCall).noquote() << "program" << DM->rRUNPROGRAM << "not started";
        break;
    case 2:
        if (!SendCallMail(DisplayNo(getNo), DisplayNo(myNo)))
            dialogs.message(QStringLiteral("着信連絡メールの送信に失敗しました"));
        break;
    default:
        break;
    }
    return true;
}

bool TMainForm::AppendHistory(const QString& getNo) {
    QStringList lines = SplitTextLines(History->toPlainText());
    // An append that leaves the count unchanged means an old line was dropped to make room, for
    // example 500 lines before and 500 after.
    const qsizetype before = lines.size();
    const QString line = HistoryLine(QDateTime::currentDateTime(), getNo);
    AppendHistoryLine(&lines, line);
    // The memo follows the same change in place, without laying out the whole log again.
    if (lines.size() == before) {
        QTextCursor first(History->document()->firstBlock());
        first.select(QTextCursor::BlockUnderCursor);
        // The selection covers only the first block's text; one character more takes in its line
        // break, without which an empty line would stay at the top.
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    History->appendPlainText(line);
    QString error;
    // The whole file is rewritten from the memo's lines. After a failure the memo already holds
    // the new line, so the next call's write includes it.
    if (!WriteTextFile(kHistoryFile, lines, historyEncoding_, &error)) {
        qCWarning(lcCall).noquote() << "call log" << kHistoryFile << "not written:" << error;
        return false;
    }
    return true;
}

bool TMainForm::WriteBalloonCallFile(QString* error) {
    QString why;
    // The next count is taken as an argument, so before it is known whether the write succeeds;
    // RegSave follows only a successful write.
    if (!WriteCallFile(DM->rSAVEFILE, TrayIcon1->balloonTitle(), DM->IncCallCNT(), &why)) {
        qCWarning(lcCall).noquote() << "call file" << DM->rSAVEFILE << "not written:" << why;
        if (error)
            *error = why;
        return false;
    }
    DM->RegSave();
    return true;
}

bool TMainForm::TrayIcon1BalloonClick() {
    QString error;
    if (!WriteBalloonCallFile(&error)) {
        dialogs.error(error); // a click has no call to end: the user is told
        return false;
    }
    return true;
}

void TMainForm::TrayIcon1Click() {
    TrayIcon1->ShowBalloon();
}

void TMainForm::Timer1Timer() {
    // One reset for each call, even if the timer is a repeating one.
    Timer1.stop();
    // An enabled log-in button stands for being logged out here, whereas IncomingCall asks the SIP
    // client itself.
    SetTrayIcon(LoginBtn->isEnabled() ? TrayIcon::kOffline : TrayIcon::kOnline);
}

bool TMainForm::SendCallMail(const QString& getNo, const QString& myNo) {
    CallMail mail;
    mail.program = AboutBox->CtiPROGRAM;
    mail.version = AboutBox->CtiVERSION;
    mail.copyright = AboutBox->CtiCOPYRIGHT;
    mail.agent = AboutBox->CtiAGENT;
    mail.email = DM->rEMAIL;
    mail.templateText = DM->rSMTPMESS;
    mail.getNo = getNo;
    mail.myNo = myNo;
    mail.name = DM->GetUserName(getNo);
    mail.now = QDateTime::currentDateTime();

    SmtpSettings smtp;
    smtp.server = DM->rSMTPSV;
    smtp.port = DM->rSMTPPORT;
    smtp.auth = DM->rSMTPAUTH;
    smtp.account = DM->rSMTPACCOUNT;
    smtp.password = DM->rSMTPPASSWD;
    const QStringList addresses = MailAddressList(DM->rEMAIL);
    // The first address is the sender and also stays among the recipients: with two addresses,
    // both get the mail and the first one sends it. value(0) gives an empty string when the list
    // is empty.
    smtp.from = addresses.value(0);
    smtp.recipients = addresses;
    QString error;
    if (!SendSmtpMessage(smtp, ComposeCallMail(mail), &error)) {
        qCWarning(lcCall).noquote() << "call e-mail not sent:" << error;
        return false;
    }
    return true;
}

void TMainForm::LoadAddressList() {
    if (DM->rRegExeNo >= 0)
        return; // a sibling application keeps its own book
    if (LoadAddressBook(kAddressFile, &DM->OList))
        qCInfo(lcCall).noquote() << "address book:" << DM->OList.size() << "entries from"
                                 << QFileInfo(kAddressFile).absoluteFilePath();
}

void TMainForm::N9Click() {
    // Names are looked up when the window opens, so the rows follow the present address book and
    // not the one at the time of the call.
    THistryForm window(HistoryRows(SplitTextLines(History->toPlainText()),
                                   [this](const QString& no) { return DM->GetUserName(no); }),
                       this);
    // The window lives on the stack, so the showModal handler must not return before the window is
    // finished with.
    dialogs.showModal(&window);
}

void TMainForm::EventModeChange(int index) {
    // The mode changes at once, even when the chooser is then cancelled; in that case the earlier
    // path stays and RegSave is not called here.
    DM->rEVENTMODE = index;
    switch (index) {
    case 0: {
        const QString path = dialogs.chooseSaveFile(lastProgramFolder_);
        if (!path.isEmpty()) {
            DM->rSAVEFILE = path;
            DM->RegSave();
        }
        break;
    }
    case 1: {
        const QString path = dialogs.chooseProgram(lastProgramFolder_);
        if (!path.isEmpty()) {
            // The save-file chooser starts in this folder too, but only a chosen program moves it.
            lastProgramFolder_ = QFileInfo(path).absolutePath();
            DM->rRUNPROGRAM = path;
            DM->RegSave();
        }
        break;
    }
    case 2: {
        TeMailForm mailForm(
            *DM, [this](const QString& g, const QString& m) { return SendCallMail(g, m); },
            [this](const QString& text) { dialogs.message(text); }, this);
        dialogs.showModal(&mailForm);
        break;
    }
    default:
        break;
    }
}

void TMainForm::SYSLOG_UDPSVUDPRead(const QString& text) {
    const std::optional<QString> getNo = SyslogCallNumber(text);
    // Only a text without a call is dropped; a call whose number is empty still passes and is
    // logged as "(no number)".
    if (!getNo)
        return;
    if (IncomingCall(*getNo, QString()))
        RelayStep(RelayText(*getNo, QString()));
}

void TMainForm::CTI_UDPSVUDPRead(const QString& text) {
    // A relayed call is never relayed again: this listener runs only while not logged in.
    if (const auto numbers = RelayCallNumbers(text))
        IncomingCall(numbers->first, numbers->second);
}

void TMainForm::RelayStep(const QString& text) {
    if (listeners->RelayActive())
        return; // not logged in: a receiver, never a sender
    QString error;
    // A failed broadcast is only logged and shown in the status bar, since the call itself has
    // already been handled.
    if (!listeners->Broadcast(text, relayAddress, relayPort, &error)) {
        qCWarning(lcCall).noquote() << "relay broadcast failed:" << error;
        StatusBar1->showMessage(QStringLiteral("中継できません: ") + error);
    }
}
