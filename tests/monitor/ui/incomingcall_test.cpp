// The call as the window shows it: tray balloon, icon and tooltip, the call log memo, the
// history window, the e-mail dialog and the action choosers. (The rules themselves are the
// controller's; see tests/monitor/app.)
#include "common/textfile.h"
#include "monitor/calls/callhistory.h"
#include "monitor/ui/historyform.h"
#include "monitor/ui/mailform.h"
#include "monitor/ui/trayicon.h"
#include "testkit/files.h"
#include "testkit/messagelog.h"
#include "testkit/unreadable.h"
#include "tests/support/formfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QThread>

namespace {

class Calls : public FormFixture {
protected:
    // The user picks an action in the drop-down list.
    static void ChooseAction(TMainForm& f, int index) {
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user. The signal therefore follows by hand, after the index is set, so that a slot
        // reading the current index finds the new one.
        f.EventMode->setCurrentIndex(index);
        emit f.EventMode->activated(index);
    }

    // A call log written beforehand (UTF-16), then two calls: file and memo hold the newest
    // thousand, the first kept line being old[firstKept] after the first call.
    void ExpectNewestThousandAfterTwoCalls(const QStringList& old, int firstKept);
};

// EventMode is left unset, and the call then takes the action that writes data.txt.
TEST_F(Calls, KnownCallerBalloonIconLogAndCallFile) {
    RegWriteBool("HistoryFile", true);
    TMainForm& f = CreateWithBook();
    EXPECT_TRUE(Call("0312345678", "0501234567"));
    const TrayState& tray = f.controller().Tray();
    EXPECT_EQ(tray.Balloon().title, "山田");
    EXPECT_TRUE(tray.Balloon().text.startsWith("0312345678\r\n"));
    EXPECT_TRUE(tray.Balloon().text.endsWith("着信アリ！"));
    EXPECT_EQ(tray.Balloon().icon, int(QSystemTrayIcon::Information));
    EXPECT_EQ(tray.Balloon().timeoutMs, 60000);
    EXPECT_EQ(tray.BalloonsShown(), 1);
    EXPECT_EQ(tray.ToolTip(), "未接続\n最後の着信 " + QTime::currentTime().toString("HH:mm") +
                                  " 0312345678（山田）")
        << "the state and the last call";
    EXPECT_EQ(tray.Image(), TrayState::kCallOffline);
    EXPECT_TRUE(f.controller().Tray().Timer1().isActive());
    EXPECT_EQ(f.controller().Tray().Timer1().interval(), 60000);

    // The line ends with the number as it came; the name found in the address book is not
    // appended.
    const QStringList log = SplitTextLines(f.History->toPlainText());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(",0312345678"));
    f.controller().SettleFiles(); // the log and the count follow the call file
    EXPECT_EQ(ReadAll("history.txt"), log[0]);
    // The name comes first, then the count. CallCNT had no value before, so the first call gives
    // 1, and the same 1 is stored in the settings.
    EXPECT_EQ(ReadAll("data.txt"), "山田\n1");
    EXPECT_EQ(RegReadInteger("CallCNT", 0), 1);
}

// The text Anonymous goes into the call log unchanged, while the balloon title, the tooltip and
// data.txt show 非通知着信 in its place.
TEST_F(Calls, WithheldNumberAndCallsWhileLoggedIn) {
    RegWriteBool("AutoConnect", true);
    RegWriteBool("HistoryFile", true);
    // The call image otherwise stays for 60000 ms; with 400 ms the test can wait for its end.
    tune = [](RingWatchController::Options& o) { o.callIconMs = 400; };
    TMainForm& f = Create();
    CompleteLogin();
    EXPECT_TRUE(Call("Anonymous"));
    EXPECT_EQ(f.controller().Tray().Balloon().title, "非通知着信");
    EXPECT_FALSE(f.controller().Tray().Balloon().text.contains("\r\n"));
    EXPECT_TRUE(f.controller().Tray().ToolTip().startsWith("接続中 127.0.0.1 内線3\n最後の着信 "));
    EXPECT_TRUE(f.controller().Tray().ToolTip().endsWith(" 非通知着信"));
    EXPECT_EQ(f.controller().Tray().Image(), TrayState::kCallOnline);
    f.controller().SettleFiles();
    EXPECT_TRUE(ReadAll("history.txt").endsWith(",Anonymous"));
    EXPECT_EQ(ReadAll("data.txt"), "非通知着信\n1");

    // The call image goes when its time is up, back to the state's image.
    ASSERT_TRUE(WaitUntil([&] { return f.controller().Tray().Image() == TrayState::kOnline; }));
    EXPECT_FALSE(f.controller().Tray().Timer1().isActive());
}

// The second call leaves the running timer alone. After the sleep of 60 ms about 59940 ms remain;
// a restart would put the timer back near 60000, above both the remembered value and the limit of
// 59950.
TEST_F(Calls, SecondCallDoesNotExtendTheCallIcon) {
    TMainForm& f = Create();
    Call("0311111111");
    QThread::msleep(60);
    const int remaining = f.controller().Tray().Timer1().remainingTime();
    Call("0322222222");
    EXPECT_LE(f.controller().Tray().Timer1().remainingTime(), remaining);
    EXPECT_LT(f.controller().Tray().Timer1().remainingTime(), 60000 - 50);
}

TEST_F(Calls, CurrentCheckBoxDecidesTheLog) {
    RegWriteBool("HistoryFile", true);
    TMainForm& f = Create();
    // Nothing is stored here, so the HistoryFile setting is still true. That no line appears shows
    // that the box, as it stands at the call, decides.
    f.HisChk->setChecked(false);
    Call("0312345678");
    f.controller().SettleFiles();
    EXPECT_TRUE(f.History->toPlainText().isEmpty());
    EXPECT_FALSE(QFile::exists("history.txt"));

    // Switched on later: the log starts from the memo, the earlier file content is replaced.
    f.HisChk->setChecked(true);
    Call("0399999999");
    f.controller().SettleFiles();
    // One line and not two: the call that came while the box was off is not added later.
    EXPECT_EQ(SplitTextLines(ReadAll("history.txt")).size(), 1);
}

TEST_F(Calls, LogKeepsAThousandCalls) {
    // A log that is exactly full, its lines ending in ,0 to ,999. The first call drops ,0 to make
    // room, so ,1 is the first line kept.
    QStringList old;
    for (int i = 0; i < 1000; ++i)
        old.append(QString("26/12/17 10:00:00,%1").arg(i));
    // A failed ASSERT inside the helper leaves only the helper; this macro ends the test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectNewestThousandAfterTwoCalls(old, 1));
}

// A log made longer by an older release is cut to the newest thousand at the first call.
TEST_F(Calls, OverlongLogIsCutAtTheFirstCall) {
    QStringList old;
    // The lines end in -99000 up to 999, so the newest thousand end in 0 to 999. The first call
    // keeps 999 of these and adds its own, and the first line kept ends in ,1 just as with a full
    // log.
    for (int i = 0; i < 100000; ++i)
        old.append(QString("26/12/17 10:00:00,%1").arg(i - 99000));
    ASSERT_NO_FATAL_FAILURE(ExpectNewestThousandAfterTwoCalls(old, 1));
}

void Calls::ExpectNewestThousandAfterTwoCalls(const QStringList& old, int firstKept) {
    ASSERT_TRUE(WriteTextFile("history.txt", old, TextEncoding::Utf16LE));
    RegWriteBool("HistoryFile", true);
    TMainForm& f = Create();
    Call("new");
    f.controller().SettleFiles();
    TextFileContent saved;
    ASSERT_TRUE(ReadTextFile("history.txt", &saved));
    EXPECT_EQ(saved.encoding, TextEncoding::Utf16LE);
    ASSERT_EQ(saved.lines.size(), 1000);
    EXPECT_EQ(saved.lines.first(), QString("26/12/17 10:00:00,%1").arg(firstKept));
    EXPECT_TRUE(saved.lines.last().endsWith(",new"));
    EXPECT_EQ(SplitTextLines(f.History->toPlainText()), saved.lines) << "memo and file agree";
    Call("newer");
    const QStringList memo = SplitTextLines(f.History->toPlainText());
    ASSERT_EQ(memo.size(), 1000);
    // What the program wrote into the memo is no edit to undo: a month of calls kept so would
    // grow without end.
    EXPECT_EQ(f.History->document()->availableUndoSteps(), 0);
    EXPECT_EQ(memo.first(), QString("26/12/17 10:00:00,%1").arg(firstKept + 1));
    EXPECT_TRUE(memo.last().endsWith(",newer"));
}

TEST_F(Calls, LogThatCannotBeWrittenIsSaidAndTheActionStillHappens) {
    RegWriteBool("HistoryFile", true);
    // A folder cannot be opened for writing whatever the user's rights are, so the failure does
    // not depend on who runs the test.
    QDir().mkdir("history.txt"); // a folder where the file should be
    TMainForm& f = Create();
    MessageLog log;
    EXPECT_TRUE(Call("0312345678"));
    f.controller().SettleFiles();
    EXPECT_EQ(log.matching("call log history.txt not written").size(), 1) << "said";
    EXPECT_TRUE(QFile::exists("data.txt")) << "the action is done all the same";
    EXPECT_EQ(SplitTextLines(f.History->toPlainText()).size(), 1) << "the line stays in the memo";
}

// A call log that cannot be read at start is said and never written over: calls are logged in
// memory, the action still happens, and the file keeps its fifty calls through the end.
TEST_F(Calls, UnreadableLogIsNeverOverwritten) {
    // The index is padded to eight digits: 7 gives 0300000007.
    QStringList old;
    for (int i = 0; i < 50; ++i)
        old.append(QString("26/12/17 10:00:00,03%1").arg(i, 8, 10, QChar('0')));
    ASSERT_TRUE(WriteTextFile("history.txt", old));
    RegWriteBool("HistoryFile", true);
    {
        // Start, call and end all happen inside this block, while the file cannot be read. It is
        // readable again when its lines are compared below.
        UnreadableFile unreadable("history.txt");
        ASSERT_TRUE(unreadable.active());
        // Has to exist before Create(), because the first message comes during the start.
        MessageLog log;
        TMainForm& f = Create();
        EXPECT_EQ(log.matching("call log history.txt cannot be read").size(), 1);
        EXPECT_TRUE(Call("0312345678"));
        EXPECT_TRUE(QFile::exists("data.txt")) << "the action happens";
        // The one line is the new call; none of the file's fifty calls was loaded.
        EXPECT_EQ(f.controller().Calls().History().Lines().size(), 1) << "logged in memory";
        f.controller().SettleFiles();
        EXPECT_EQ(log.matching("it could not be read at start").size(), 1) << "said at the call";
        // Ended inside the block, so that the save at the end also meets a log that was never
        // loaded.
        f.N5->trigger(); // 終了
        End();
    }
    TextFileContent file;
    ASSERT_TRUE(ReadTextFile("history.txt", &file));
    EXPECT_EQ(file.lines, old);
}

// Logging switched on while running starts from the file's calls; the end writes back only
// what was loaded or logged (a log never loaded is not written over the file).
TEST_F(Calls, LoggingSwitchedOnLaterKeepsTheFile) {
    QStringList old;
    for (int i = 0; i < 50; ++i)
        old.append(QString("26/12/17 10:00:00,03%1").arg(i, 8, 10, QChar('0')));
    // One round without a call and one with a call. File and setting are written anew, so that the
    // second round does not start from what the first left behind.
    for (const bool call : {false, true}) {
        ASSERT_TRUE(WriteTextFile("history.txt", old));
        RegWriteBool("HistoryFile", false);
        TMainForm& f = Create();
        ASSERT_FALSE(f.HisChk->isChecked());
        f.HisChk->click(); // the user ticks 着信ログ出力
        EXPECT_EQ(SplitTextLines(f.History->toPlainText()), old) << "the memo shows the file";
        if (call)
            Call("0399999999");
        f.N5->trigger(); // 終了
        End();
        TextFileContent file;
        ASSERT_TRUE(ReadTextFile("history.txt", &file));
        // Without a call the fifty lines come back unchanged; with one, the new line makes 51 and
        // stands last.
        ASSERT_EQ(file.lines.size(), call ? 51 : 50) << call;
        EXPECT_EQ(file.lines.mid(0, 50), old);
        if (call) {
            EXPECT_TRUE(file.lines.last().endsWith(",0399999999"));
        }
    }
}

// Before the first call a click on the tray has nothing to show again (the tooltip says so), and
// a click meant for a call's notification writes no call file: never a call without a call.
TEST_F(Calls, NoBalloonAndNoCallFileBeforeTheFirstCall) {
    TMainForm& f = Create();
    emit f.TrayIcon1->clicked();
    EXPECT_EQ(f.controller().Tray().BalloonsShown(), 0);
    EXPECT_TRUE(f.controller().Tray().ToolTip().endsWith("\n着信はまだありません"));
    emit f.TrayIcon1->balloonClicked();
    f.controller().SettleFiles();
    EXPECT_FALSE(QFile::exists("data.txt"));
    EXPECT_EQ(RegReadInteger("CallCNT", 0), 0) << "nothing counted";
    Call("0312345678");
    emit f.TrayIcon1->clicked();
    EXPECT_EQ(f.controller().Tray().BalloonsShown(), 2) << "the call's, and once more";
    EXPECT_TRUE(f.controller().Tray().ToolTip().contains("最後の着信"));
}

TEST_F(Calls, SiblingApplicationPreparesTheBalloonOnly) {
    profile.touchWorkFile("Ombra.exe");
    TMainForm& f = Create();
    f.controller().StoreCallProgram(profile.workDir() + "/Ombra.exe");
    EXPECT_TRUE(Call("0312345678"));
    EXPECT_EQ(f.controller().Tray().BalloonsShown(), 0);
    // There is no address book in this test, so the number itself is the title.
    EXPECT_EQ(f.controller().Tray().Balloon().title, "0312345678");
    EXPECT_EQ(f.controller().Tray().Image(), TrayState::kCallOffline)
        << "the icon changes all the same";
    emit f.TrayIcon1->clicked(); // a click on the tray icon
    EXPECT_EQ(f.controller().Tray().BalloonsShown(), 1);
    ASSERT_EQ(started.size(), 1u) << "the sibling is started with the number";
    EXPECT_EQ(std::get<1>(started[0]), QStringList{"0312345678"});
}

// Of the five calls only the first starts the program, which gets the text Anonymous as it came
// and not the wording shown to the user.
TEST_F(Calls, ProgramActionHandsOverTheRawNumber) {
    RegWriteInteger("EventMode", 1);
    const QString program = profile.workDir() + "/notify.sh";
    profile.touchWorkFile("notify.sh");
    RegWriteString("RunProgrum", program);
    TMainForm& f = Create();
    Call("Anonymous");
    Call("03 1234"); // not handed over
    {
        MessageLog log;
        Call("--version"); // would be an option to the program
        Call("-e");
        EXPECT_EQ(log.matching("is not handed to the program").size(), 1) << "said once";
    }
    // Nothing exists at this path, so the last call starts no program and the count below stays at
    // 1.
    f.controller().StoreCallProgram(profile.workDir() + "/missing");
    Call("0312345678");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(std::get<0>(started[0]), program);
    EXPECT_EQ(std::get<1>(started[0]), QStringList{"Anonymous"});
    EXPECT_FALSE(QFile::exists("data.txt"));
}

TEST_F(Calls, OtherActionValuesDoNothingMore) {
    // The drop-down list offers the actions 0 to 2, and 7 matches none of them. The balloon still
    // appears, as it comes with the call and not with the action.
    RegWriteInteger("EventMode", 7);
    TMainForm& f = Create();
    EXPECT_TRUE(Call("0312345678"));
    EXPECT_FALSE(QFile::exists("data.txt"));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(f.controller().Tray().BalloonsShown(), 1);
}

TEST_F(Calls, FailedMailShowsTheBoxAndTheCallCounts) {
    RegWriteInteger("EventMode", 2);
    RegWriteString("SMTP_SERVER", "127.0.0.1");
    RegWriteString("SMTP_PORT", QString::number(FreeUdpPort())); // no SMTP server there
    Create();
    EXPECT_TRUE(Call("0312345678"));
    // Sent on the e-mail worker: the box comes once the send has failed.
    ASSERT_TRUE(WaitUntil([&] { return !warnings.isEmpty(); }, 20000));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("着信連絡メールの送信に失敗しました\n"));
    EXPECT_TRUE(warnings[0].contains("connect"))
        << "with the reason standard error has: " << warnings[0].toStdString();
}

TEST_F(Calls, BalloonClickWritesTheCallFileInEveryMode) {
    RegWriteInteger("EventMode", 1);
    RegWriteInteger("CallCNT", 9);
    TMainForm& f = CreateWithBook();
    Call("0501234567");
    EXPECT_FALSE(QFile::exists("data.txt"));
    emit f.TrayIcon1->balloonClicked(); // two clicks on the balloon
    emit f.TrayIcon1->balloonClicked();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(ReadAll("data.txt"), "佐藤\n11");
    End();
    TMainForm& g = Create();
    EXPECT_EQ(g.controller().Settings().rCallCNT, 11) << "the counter goes on after a restart";

    g.controller().StoreCallFile("no/such/folder/data.txt");
    Call("0501234567");
    emit g.TrayIcon1->balloonClicked();
    EXPECT_EQ(errors.size(), 1) << "the user is told";
    g.controller().SettleFiles();
    EXPECT_EQ(RegReadInteger("CallCNT", 0), 12) << "counted and stored though the write failed";
}

TEST_F(Calls, AddressBookLoadedAtStartAndOnStore) {
    TMainForm& f = CreateWithBook();
    EXPECT_EQ(f.controller().Calls().GetUserName("0312345678"), "山田");
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田新"}));
    EXPECT_EQ(f.controller().Calls().GetUserName("0312345678"), "山田") << "not reloaded by itself";
    // Button1 stores the settings and reads the address book again. If the file is gone, as in the
    // second click below, the book in memory is not emptied.
    f.Button1->click();
    EXPECT_EQ(f.controller().Calls().GetUserName("0312345678"), "山田新");
    QFile::remove("address.lst");
    f.Button1->click();
    EXPECT_EQ(f.controller().Calls().GetUserName("0312345678"), "山田新")
        << "the previous book stays";
}

TEST_F(Calls, SiblingApplicationNeverLoadsTheBook) {
    profile.touchWorkFile("bell-pad.accde");
    TMainForm& f = CreateWithBook();
    EXPECT_TRUE(f.controller().Calls().AddressBook().isEmpty());
    EXPECT_EQ(f.controller().Calls().GetUserName("0312345678"), "");
}

TEST_F(Calls, ChangingTheActionOpensItsChooser) {
    TMainForm& f = Create();
    QString asked;
    f.dialogs.chooseProgram = [&](const QString&) { return profile.workDir() + "/app.accdb"; };
    f.dialogs.chooseSaveFile = [&](const QString& folder) {
        asked = folder;
        return QString(); // cancelled
    };
    ChooseAction(f, 1);
    EXPECT_EQ(RegReadString("RunProgrum", ""), profile.workDir() + "/app.accdb");
    EXPECT_EQ(RegReadInteger("EventMode", -1), 1);
    ChooseAction(f, 0);
    EXPECT_EQ(asked, profile.workDir()) << "opens where the program was chosen";
    EXPECT_EQ(f.controller().Settings().rEVENTMODE, 0) << "taken at once, even when cancelled";
    EXPECT_EQ(f.controller().Settings().rSAVEFILE, "data.txt");

    bool mailShown = false;
    f.dialogs.showModal = [&](QDialog* dialog) {
        mailShown = qobject_cast<TeMailForm*>(dialog) != nullptr;
        // Every caption whole and inside the dialog (the legend of the placeholders too).
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_LE(label->geometry().right(), dialog->width() - 6)
                << label->text().toStdString();
        }
    };
    ChooseAction(f, 2);
    EXPECT_TRUE(mailShown);
}

TEST_F(Calls, MailDialogStoresAndTests) {
    TMainForm& f = Create();
    f.dialogs.showModal = [&](QDialog* dialog) {
        auto* mail = qobject_cast<TeMailForm*>(dialog);
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->windowTitle(), "メール情報");
        EXPECT_EQ(mail->atesaki->text(), "ringwatch@example.com");
        EXPECT_EQ(mail->port->text(), "587");
        EXPECT_EQ(mail->password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(mail->Memo1->toPlainText(), TDM::DefaultSmtpMessage().replace("\r\n", "\n"));
        mail->smtp_server->setText("127.0.0.1");
        mail->port->setText(QString::number(FreeUdpPort()));
        mail->Memo1->setPlainText("unsaved");
        mail->Button2->click(); // the test mail fails: nobody listens
        EXPECT_EQ(RegReadString("SMTP_SERVER", ""), "127.0.0.1");
        EXPECT_EQ(RegReadString("SMTP_MESSAGE", ""), TDM::DefaultSmtpMessage());
        mail->account->setText("me");
        mail->Button1->click();
    };
    ChooseAction(f, 2);
    ASSERT_TRUE(WaitUntil([&] { return !warnings.isEmpty(); }, 20000));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("【Error!】着信連絡メールの送信に失敗しました\n"))
        << warnings[0].toStdString();
    EXPECT_EQ(RegReadString("SMTP_ACCOUNT", ""), "me");
    EXPECT_EQ(RegReadString("SMTP_MESSAGE", ""), "unsaved");

    // キャンセル leaves everything as it was.
    f.dialogs.showModal = [&](QDialog* dialog) {
        auto* mail = qobject_cast<TeMailForm*>(dialog);
        mail->account->setText("not stored");
        mail->Button3->click();
        EXPECT_EQ(mail->result(), QDialog::Rejected);
    };
    ChooseAction(f, 2);
    EXPECT_EQ(RegReadString("SMTP_ACCOUNT", ""), "me");
}

} // namespace
