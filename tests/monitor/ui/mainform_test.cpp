#include "common/textfile.h"
#include "monitor/platform/quitsignals.h"
#include "monitor/platform/startupentry.h"
#include "monitor/sip/sipdigest.h"
#include "monitor/ui/aboutbox.h"
#include "monitor/ui/trayicon.h"
#include "testkit/files.h"
#include "testkit/messagelog.h"
#include "tests/support/formfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <csignal>

namespace {

QString StartupFolder() {
    return GetSpecialFolderPath(SpecialFolder::Startup);
}

QString StartupEntryPath() {
    return StartupFolder() + "/jp.brindleaf.RingWatch.desktop";
}

using MainForm = FormFixture;

TEST_F(MainForm, StartsHiddenAndDoesNotLogInByItself) {
    TMainForm& f = Create();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.controller().Tray().Image(), TrayState::kOffline);
    EXPECT_TRUE(f.LoginBtn->isEnabled());
    EXPECT_FALSE(f.LogoutBtn->isEnabled());
    EXPECT_EQ(f.N1->text(), "接続");
    EXPECT_EQ(f.windowTitle(), "RingWatch 環境設定");
    EXPECT_FALSE(f.windowIcon().isNull());
    EXPECT_EQ(f.controller().Tray().ToolTip(), "未接続\n着信はまだありません")
        << "the state, before any call";
    EXPECT_EQ(f.size(), QSize(446, 299));
    EXPECT_EQ(f.StatusBar1->currentMessage(), "未接続") << "the state, from the start";
    EXPECT_EQ(f.StatusBar1->toolTip(), "RingWatch Ver.0.1.0.0  (C)2026 BRINDLEAF");
    f.ShowAtStart();
    EXPECT_FALSE(f.isVisible()) << "not a first start: the settings file was there";
    EXPECT_EQ(f.controller().Registration().Sip().Registration().Respo_Mode, 0);
    EXPECT_TRUE(router.silent(150)) << "no request before the user logs in";
}

TEST_F(MainForm, AutoConnectLogsInAtStartAndStaysHidden) {
    RegWriteBool("AutoConnect", true);
    TMainForm& f = Create();
    // Checked before CompleteLogin(): the request is already out when Create() returns, though the
    // router has not answered.
    EXPECT_EQ(f.controller().Registration().Sip().Registration().Respo_Mode,
              SipRegistration::kRegisterSent);
    EXPECT_FALSE(f.isVisible());
    CompleteLogin();
    EXPECT_EQ(f.controller().Tray().Image(), TrayState::kOnline);
    EXPECT_FALSE(f.LoginBtn->isEnabled());
    EXPECT_EQ(f.N1->text(), "切断");
}

TEST_F(MainForm, SiblingApplicationChangesTheWindow) {
    profile.touchWorkFile("bell-pad.accde");
    TMainForm& f = Create();
    // isHidden() is true only for a widget hidden itself. isVisible() would be false for every
    // control here, as the window is not shown.
    EXPECT_TRUE(f.Panel2->isHidden());
    EXPECT_TRUE(f.GCGbtn->isHidden());
    // This test stores no settings, so both ticks, the start-up entry and the log-in come from the
    // file in the work folder.
    EXPECT_TRUE(f.StartUpChk->isChecked());
    EXPECT_TRUE(f.HisChk->isChecked());
    EXPECT_TRUE(QFile::exists(StartupEntryPath()));
    EXPECT_FALSE(router.receive().isEmpty()) << "logs in at start";
}

TEST_F(MainForm, DebugFlagWidensWindowAndKeepsSipLog) {
    const QString log = SipLog::DefaultPath();
    // A log left by an earlier run must not satisfy the checks below.
    QFile::remove(log);
    TMainForm& f = Create({"RingWatch", "/d"});
    EXPECT_EQ(f.windowTitle(), "RingWatch 環境設定 [DebugMode]");
    EXPECT_EQ(f.size(), QSize(970, 675));
    // Set after Create() and before the click, so that the request of this log-in goes to the
    // expected path. The log is read only after End().
    f.controller().options.sipLogPath = log;
    f.LoginBtn->click();
    const QString sent = router.receive();
    End(); // the program ends
    TextFileContent saved;
    ASSERT_TRUE(ReadTextFile(log, &saved)) << log.toStdString();
    // Each message under a line with its time and direction.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} →$")
                    .match(saved.lines.value(0))
                    .hasMatch())
        << saved.lines.value(0).toStdString();
    EXPECT_EQ(saved.lines.mid(1, 2), SplitTextLines(sent).mid(0, 2));
    QFile::remove(log);
}

TEST_F(MainForm, StoreWhileNotLoggedInSavesHidesAndLogsIn) {
    TMainForm& f = Create();
    // The window starts hidden; it is shown first so that being hidden after the store means
    // something.
    f.show();
    f.NaisenEdit->setText("5");
    f.UserIdEdit->setText(" 0005 ");
    f.PasswordEdit->setText("pw2");
    f.HisChk->setChecked(true);
    f.EventMode->setCurrentIndex(2);
    f.Button1->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(RegReadString("Naisen", ""), "5");
    EXPECT_EQ(RegReadString("UserId", ""), " 0005 ") << "stored as typed";
    EXPECT_EQ(RegReadProtected("Password", ""), "pw2");
    EXPECT_TRUE(RegReadBool("HistoryFile", false));
    EXPECT_EQ(RegReadInteger("EventMode", 0), 2);
    // No box holds this value, yet the store writes it as well. The fallback "x" makes a missing
    // entry fail the comparison.
    EXPECT_EQ(RegReadString("AdapterMac", "x"), f.controller().Settings().rADAPTER_MAC);
    const QString request = router.receive();
    // The log-in that follows the store already uses the new extension 5.
    EXPECT_TRUE(request.contains("From: \"5\" <sip:5@127.0.0.1>")) << request.toStdString();
}

// An address the router cannot have is said beside the field, in Japanese; nothing is stored
// and the window stays.
TEST_F(MainForm, StoreChecksTheRouterAddress) {
    TMainForm& f = Create();
    f.show();
    // In turn: nothing at all, a leading blank, three numbers instead of four, and an empty part
    // between two dots. The blank is refused and not trimmed, unlike in the button that opens the
    // router's page.
    for (const char* bad : {"", " 192.168.1.1", "192.168.1", "router..local"}) {
        f.DomainEdit->setText(bad);
        f.Button1->click();
        EXPECT_TRUE(f.isVisible()) << bad;
        EXPECT_FALSE(f.DomainProblem->text().isEmpty()) << bad;
        EXPECT_EQ(RegReadString("Domain", "x"), "127.0.0.1") << bad;
    }
    EXPECT_TRUE(router.silent(100)) << "no log-in with such an address";
    f.DomainEdit->setText("127.0.0.1");
    // The same window takes the corrected address: the note beside the field goes, the store is
    // done and the window hides.
    f.Button1->click();
    EXPECT_TRUE(f.DomainProblem->text().isEmpty());
    EXPECT_FALSE(f.isVisible());
}

TEST_F(MainForm, CancelPutsTheStoredValuesBack) {
    TMainForm& f = Create();
    f.show();
    f.DomainEdit->setText("10.9.9.9");
    // The tick creates the entry at once, before anything is stored. Cancel therefore has to undo
    // a file on disk as well as the boxes, which it does by setting the box back.
    f.StartUpChk->setChecked(true);
    ASSERT_TRUE(QFile::exists(StartupEntryPath()));
    f.Button2->click();
    EXPECT_EQ(f.DomainEdit->text(), "127.0.0.1");
    EXPECT_FALSE(f.StartUpChk->isChecked());
    EXPECT_FALSE(QFile::exists(StartupEntryPath())) << "the check box change removes the entry";
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(RegReadString("Domain", ""), "127.0.0.1");
}

TEST_F(MainForm, CloseWhileLoggedInAsksFirst) {
    RegWriteBool("AutoConnect", true);
    TMainForm& f = Create();
    CompleteLogin();
    // With the answer No, close() returns false and the connection stays. With Yes the window
    // closes, and no log-out request is sent.
    confirmAnswer = false;
    EXPECT_FALSE(f.close());
    EXPECT_EQ(questions, QStringList{"終了してもよろしいですか？"});
    EXPECT_TRUE(f.controller().IsConnected());
    confirmAnswer = true;
    EXPECT_TRUE(f.close());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(router.silent(100)) << "nothing is sent to the router at the end";
}

// × while not logged in asks nothing and ends with its line on standard error, as every end.
TEST_F(MainForm, CloseWhileNotLoggedInAsksNothing) {
    TMainForm& f = Create();
    QSignalSpy finished(&f.controller(), &RingWatchController::finished);
    MessageLog log;
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(log.matching("the settings window was closed; ending").size(), 1);
    EXPECT_TRUE(finished.wait(2000) || finished.size() == 1);
}

// 記憶破棄 is one question, also while logged in: Yes removes the settings and the start-up
// entry, and the program ends without asking again.
TEST_F(MainForm, DiscardDeletesSettingsAndEnds) {
    RegWriteBool("AutoConnect", true);
    TMainForm& f = Create();
    CompleteLogin();
    f.StartUpChk->setChecked(true);
    ASSERT_TRUE(QFile::exists(SettingsFilePath()));
    ASSERT_TRUE(QFile::exists(StartupEntryPath()));
    confirmAnswer = false; // asked first, No the default: nothing happens
    f.SpeedButton1->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("パスワードを含む")) << questions[0].toStdString();
    EXPECT_TRUE(QFile::exists(SettingsFilePath()));
    EXPECT_FALSE(f.SpeedButton1->autoRaise()) << "it looks like the button it is";
    QSignalSpy finished(&f.controller(), &RingWatchController::finished);
    confirmAnswer = true;
    f.SpeedButton1->click();
    EXPECT_FALSE(QFile::exists(SettingsFilePath()));
    EXPECT_FALSE(QFile::exists(StartupEntryPath())) << "the start-up entry goes with them";
    EXPECT_EQ(questions.size(), 2) << "no close question after it, though logged in";
    EXPECT_TRUE(finished.size() == 1 || finished.wait(2000)) << "the program ends";
    EXPECT_FALSE(QFile::exists(SettingsFilePath())) << "nothing wrote them back at the end";

    End();
    RegWriteString("Domain", "127.0.0.1"); // the next start with defaults, kept on loopback
    TMainForm& next = Create();
    EXPECT_EQ(next.controller().Settings().rNAISEM, "3");
    EXPECT_EQ(next.controller().Settings().rUSERID, "0003");
}

TEST_F(MainForm, StartupEntryFollowsTheCheckBox) {
    // One made by an earlier release, under the name it gave it.
    const QString earlier = StartupFolder() + "/2026 BRINDLEAF RingWatch.desktop";
    ASSERT_TRUE(CreateShortcut(QCoreApplication::applicationFilePath(), StartupFolder(),
                               "2026 BRINDLEAF RingWatch"));
    TMainForm& f = Create();
    ASSERT_TRUE(QFile::exists(StartupEntryPath())) << "made again under the menu's name";
    EXPECT_FALSE(QFile::exists(earlier)) << "the earlier name goes";
    f.StartUpChk->setChecked(true);
    f.StartUpChk->setChecked(false);
    EXPECT_FALSE(QFile::exists(StartupEntryPath()));
    f.StartUpChk->setChecked(true);
    ASSERT_TRUE(QFile::exists(StartupEntryPath()));
    EXPECT_EQ(GetShortcutTarget(StartupEntryPath()), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(ReadFile(StartupEntryPath()).contains("\nIcon=ringwatch\n"));
    // A second entry for the program, later by name: unchecking removes only the first.
    ASSERT_TRUE(CreateShortcut(QCoreApplication::applicationFilePath(), StartupFolder(), "zz"));
    f.StartUpChk->setChecked(false);
    EXPECT_EQ(QDir(StartupFolder()).entryList(QDir::Files), QStringList{"zz.desktop"});
}

// The tray item follows the connection state: log-in, then log-out.
TEST_F(MainForm, TrayItemLogsInAndOut) {
    TMainForm& f = Create();
    ASSERT_TRUE(f.N1->isEnabled());
    f.N1->trigger();
    const QString first = router.receive();
    EXPECT_TRUE(first.contains("expires=3600"));
    // The first request is answered with a challenge. The window then sends a second one, and the
    // OK has to be built from that one, so it is received first.
    router.reply(sample::QopChallenge(first));
    router.reply(sample::Ok(router.receive()));
    ASSERT_TRUE(WaitUntil([&] { return f.controller().IsConnected(); }));
    EXPECT_EQ(f.N1->text(), "切断");
    f.N1->trigger();
    // A log-out is the same kind of request with a lifetime of 0 instead of 3600. The menu text
    // changes back without waiting for an answer, as none is sent here.
    EXPECT_TRUE(router.receive().contains("expires=0"));
    EXPECT_EQ(f.N1->text(), "接続");
}

// The log-in button takes the extension, user ID and password as typed, saved or not; the
// router address only once it is stored.
TEST_F(MainForm, LogInUsesTheBoxesAsTyped) {
    TMainForm& f = Create();
    f.PasswordEdit->setText("typed-pw");
    f.NaisenEdit->setText("7");
    f.DomainEdit->setText("10.1.1.1");
    f.LoginBtn->click();
    const QString first = router.receive();
    EXPECT_TRUE(first.contains("From: \"7\" <sip:7@127.0.0.1>")) << first.toStdString();
    router.reply(sample::BriefChallenge(first));
    const QString authorization = sample::Header(router.receive(), "Authorization");
    // The expected digest is computed again from the typed password. The cnonce is chosen by the
    // client for the request, so it has to be read from the header; 00000001 is the count for the
    // first use of the nonce.
    EXPECT_TRUE(authorization.contains(
        DigestResponseQop("0003", "r", "typed-pw", "n", "REGISTER", "sip:127.0.0.1",
                          sample::AuthParam(authorization, "cnonce"), "00000001")))
        << authorization.toStdString();
    // The entry exists but is empty; the fallback "x" would show if it were missing.
    EXPECT_EQ(RegReadProtected("Password", "x"), "") << "nothing was stored";
}

// A quit signal ends the program as 終了 does, without the close question, also while logged in
// (wired as the program wires it).
TEST_F(MainForm, QuitSignalEndsWithoutTheQuestion) {
    RegWriteBool("AutoConnect", true);
    RegWriteBool("HistoryFile", true);
    TMainForm& f = Create();
    CompleteLogin();
    QuitSignals quit;
    // Has to be wired before the signal is raised, because the default action of SIGTERM ends the
    // whole test process.
    quit.EndWith(&f, [&f] { f.EndWithoutQuestion(); });
    QSignalSpy finished(&f.controller(), &RingWatchController::finished);
    ASSERT_EQ(::raise(SIGTERM), 0);
    // wait() runs the event loop, in which the quit is carried out.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(finished.size(), 1);
    // No call came in and the test wrote no such file, so it can only stem from the save at the
    // end.
    EXPECT_TRUE(QFile::exists("history.txt")) << "the call log is saved as at a normal end";
    EXPECT_TRUE(router.silent(100)) << "nothing is sent to the router at the end";
}

// A quit signal while the close question is open: the program ends, whatever the answer.
TEST_F(MainForm, QuitSignalWhileTheQuestionIsOpen) {
    RegWriteBool("AutoConnect", true);
    TMainForm& f = Create();
    CompleteLogin();
    QSignalSpy finished(&f.controller(), &RingWatchController::finished);
    confirmAnswer = false;
    // Ends the program from inside the open question and then answers No. The first end must hold,
    // and finished must come once and not again when the question returns.
    f.dialogs.confirm = [&](const QString& text) {
        questions.append(text);
        f.EndWithoutQuestion(); // the signal comes while the user looks at the question
        return confirmAnswer;
    };
    f.N5->trigger(); // 終了
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(f.isVisible());
}

// Refused credentials: the message box and the window; the state in the status bar and the
// tray's tooltip.
TEST_F(MainForm, FailedLoginShowsMessageAndWindow) {
    TMainForm& f = Create();
    f.LoginBtn->click();
    const QString first = router.receive();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(f.StatusBar1->currentMessage(), "接続しています 127.0.0.1");
    router.reply(sample::BriefChallenge(first));
    const QString answer = router.receive();
    ASSERT_FALSE(answer.isEmpty());
    router.reply(sample::Answer(answer, "403 Forbidden"));
    ASSERT_TRUE(WaitUntil([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(warnings, QStringList{"【403】ログイン認証に失敗しました。"}) << "a warning box";
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.StatusBar1->currentMessage(), "ログイン認証に失敗しました（403）");
    EXPECT_EQ(f.controller().Tray().ToolTip(),
              "ログイン認証に失敗しました（403）\n着信はまだありません");
}

// A wrong user ID or password (the router challenges the answer again) says so, and the
// window the box opens stands in the middle of the screen.
TEST_F(MainForm, WrongPasswordSaysWhatToCheck) {
    TMainForm& f = Create();
    f.LoginBtn->click();
    router.reply(sample::BriefChallenge(router.receive()));
    router.reply(sample::Answer(router.receive(), "401 Unauthorized"));
    ASSERT_TRUE(WaitUntil([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(warnings[0], "【401】ログイン認証に失敗しました。\nユーザIDかパスワードが違います。"
                           "ルーターに設定されているものを確かめてください。");
    ASSERT_TRUE(f.isVisible());
    const QPoint middle = f.screen()->availableGeometry().center();
    EXPECT_LE((f.geometry().center() - middle).manhattanLength(), 4)
        << f.geometry().x() << "," << f.geometry().y();
}

TEST_F(MainForm, RouterPageAndImporter) {
    TMainForm& f = Create();
    // Blanks and tabs around the address are dropped for the browser, and the typed address is
    // used without being stored.
    f.DomainEdit->setText("  192.168.1.1 \t");
    f.SpeedButton2->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("http://192.168.1.1"));
    EXPECT_FALSE(f.GCGbtn->isEnabled()) << "no PhonebookPull anywhere";
    // The importer is looked for at the start, so a second window is needed after the file is put
    // in place.
    End();

    const QString importer = profile.workDir() + "/PhonebookPull";
    profile.touchWorkFile("PhonebookPull");
    // The execute permission is set by hand, so that the file counts as a program.
    QFile::setPermissions(importer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TMainForm& g = Create();
    EXPECT_TRUE(g.GCGbtn->isEnabled());
    g.GCGbtn->click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(std::get<0>(started[0]), importer);
    EXPECT_TRUE(std::get<1>(started[0]).isEmpty());
    // The importer is started without arguments and with the work folder as its current folder.
    EXPECT_EQ(std::get<2>(started[0]), profile.workDir());
}

// The debug window's call log opens on the newest call and follows each new one.
TEST_F(MainForm, CallLogShowsTheNewestCall) {
    RegWriteBool("HistoryFile", true);
    QStringList old;
    for (int i = 0; i < 200; ++i)
        old.append(QString("26/12/17 10:00:00,03%1").arg(i, 8, 10, QChar('0')));
    ASSERT_TRUE(WriteTextFile("history.txt", old));
    TMainForm& f = Create({"RingWatch", "/d"});
    f.show();
    QScrollBar* bar = f.History->verticalScrollBar();
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 0; }));
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the newest call";
    bar->setValue(0); // the user looks further up
    ASSERT_TRUE(Call("0399999999"));
    EXPECT_TRUE(WaitUntil([&] { return bar->value() == bar->maximum(); })) << "a new call is shown";
    EXPECT_TRUE(f.History->toPlainText().endsWith(",0399999999"));
}

TEST_F(MainForm, CallLogKeptInItsEncoding) {
    RegWriteBool("HistoryFile", true);
    ASSERT_TRUE(
        WriteTextFile("history.txt", {"26/12/17 10:00:00,0312345678,山田"}, TextEncoding::Cp932));
    TMainForm& f = Create();
    EXPECT_EQ(f.History->toPlainText(), "26/12/17 10:00:00,0312345678,山田");
    // The end saves what the memo shows, so a line typed there reaches the file, and the file
    // stays in CP932.
    f.History->appendPlainText("26/12/17 10:05:00,0399999999"); // edited by hand
    End();
    TextFileContent saved;
    ASSERT_TRUE(ReadTextFile("history.txt", &saved));
    EXPECT_EQ(saved.encoding, TextEncoding::Cp932);
    EXPECT_EQ(saved.lines.size(), 2);
}

// The window says where the files are and opens that folder in the file manager.
TEST_F(MainForm, DataFolderIsShownAndOpened) {
    TMainForm& f = Create();
    const QString folder = QDir::currentPath();
    EXPECT_EQ(f.FolderLabel->toolTip(), folder);
    EXPECT_TRUE(f.FolderLabel->text().startsWith("データ: "));
    // The label may be shortened to fit its width; the full path is in the tooltip checked above.
    EXPECT_LE(f.FolderLabel->fontMetrics().horizontalAdvance(f.FolderLabel->text()),
              f.FolderLabel->width())
        << "a long path is shortened, not cut";
    ASSERT_TRUE(f.FolderButton->isEnabled());
    f.FolderButton->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder));
}

} // namespace
