// The settings window while the registration changes: attempts that go on, values stored while
// logged in, the first start, the debug window's SIP lines.
#include "monitor/store/regstore.h"
#include "testkit/messagelog.h"
#include "testkit/sipmessages.h"
#include "tests/support/formfixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <tuple>

namespace {

using MainForm = FormFixture;

// The debug window shows the newest SIP lines only: a month of traffic would fill the memory,
// while the file has it all.
TEST_F(MainForm, DebugWindowKeepsTheNewestSipLines) {
    TMainForm& f = Create({"RingWatch", "/d"});
    f.LoginBtn->click(); // the listener listens from the log-in on
    ASSERT_FALSE(router.receive().isEmpty());
    const quint16 listen = f.controller().Registration().Sip().Transport().ListenPort();
    const int messages = 1000; // 6 lines each
    for (int i = 0; i < messages; ++i) {
        router.sendTo(listen, QStringLiteral("SIP/2.0 100 Trying\r\nVia: SIP/2.0/UDP x\r\n"
                                             "Call-ID: flood%1\r\nCSeq: 1 OPTIONS\r\n\r\n")
                                  .arg(i)
                                  .toUtf8());
        if (i % 100 == 99)
            SpinEvents(20);
    }
    ASSERT_TRUE(WaitUntil([&] {
        return f.Memo1->toPlainText().contains(QStringLiteral("flood%1").arg(messages - 1));
    }));
    EXPECT_LE(f.Memo1->blockCount(), 5000);
    EXPECT_EQ(f.Memo1->document()->availableUndoSteps(), 0) << "no undo kept for what was shown";
    EXPECT_FALSE(f.Memo1->toPlainText().contains("Call-ID: flood0\n")) << "the oldest went";
}

// 設定記憶 while logged in with other values logs in again with the new ones (the tooltip then
// names them); storing the same values again sends nothing.
TEST_F(MainForm, StoreWhileLoggedInLogsInWithTheNewValues) {
    RegWriteBool("AutoConnect", true);
    TMainForm& f = Create();
    CompleteLogin();
    f.show();
    f.Button1->click(); // nothing changed
    EXPECT_TRUE(router.silent(300)) << "no new log-in for the same values";
    MessageLog log;
    // The extension, then another router's name: each stored value logs in again with it.
    for (const auto& [edit, value, expected] :
         {std::tuple{f.NaisenEdit, "5", "From: \"5\" <sip:5@127.0.0.1>"},
          std::tuple{f.DomainEdit, "localhost", "REGISTER sip:localhost"}}) {
        f.show();
        edit->setText(value);
        f.Button1->click();
        const QString request = router.receive();
        ASSERT_TRUE(request.contains(expected)) << request.toStdString();
        router.reply(sample::BriefChallenge(request));
        router.reply(sample::Ok(router.receive()));
        ASSERT_TRUE(WaitUntil([&] { return f.controller().IsConnected(); }));
    }
    EXPECT_TRUE(f.controller().Tray().ToolTip().startsWith("接続中 localhost 内線5"))
        << f.controller().Tray().ToolTip().toStdString();
    // The registration that ends is said with the router it was with.
    EXPECT_EQ(log.matching("not logged in to 127.0.0.1").size(), 2);
    EXPECT_TRUE(log.matching("not logged in to localhost").isEmpty());
    EXPECT_EQ(log.matching("logged in to localhost").size(), 1);
}

// While a log-in is being tried (no answer here), ログアウト and the tray's 切断 stop the attempts
// (said, and nothing more is sent), 今すぐ再接続 takes the next attempt now, and the state says
// when the next attempt comes.
TEST_F(MainForm, AttemptsThatGoOnCanBeStoppedOrTakenNow) {
    tune = [](RingWatchController::Options& o) {
        o.sipTiming.transactionMs = 300;
        o.sipTiming.firstRetryMs = 60000;
    };
    TMainForm& f = Create();
    EXPECT_FALSE(f.N12->isVisible());
    f.LoginBtn->click();
    ASSERT_TRUE(router.receive().startsWith("REGISTER ")) << "goes unanswered";
    ASSERT_TRUE(WaitUntil([&] {
        return f.StatusBar1->currentMessage().contains("再試行中（60秒後）");
    })) << f.StatusBar1->currentMessage().toStdString();
    EXPECT_TRUE(f.LogoutBtn->isEnabled());
    EXPECT_EQ(f.N1->text(), "切断");
    EXPECT_TRUE(f.N12->isVisible());
    while (!router.receive(100).isEmpty()) {
    }
    ASSERT_TRUE(f.N12->isEnabled());
    f.N12->trigger(); // 今すぐ再接続
    EXPECT_TRUE(router.receive(1000).startsWith("REGISTER ")) << "the next attempt, now";
    EXPECT_EQ(f.StatusBar1->currentMessage(), "ルーターから応答なし — 再試行しています")
        << "no wait that is over";
    EXPECT_TRUE(f.controller().Tray().ToolTip().contains("再試行しています"))
        << f.controller().Tray().ToolTip().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return f.N12->isVisible(); })) << "unanswered again";
    while (!router.receive(100).isEmpty()) {
    }
    f.N1->trigger(); // 切断
    EXPECT_TRUE(
        WaitUntil([&] { return f.StatusBar1->currentMessage() == "再接続を中止しました"; }));
    EXPECT_FALSE(f.LogoutBtn->isEnabled());
    EXPECT_TRUE(f.LoginBtn->isEnabled());
    EXPECT_EQ(f.N1->text(), "接続");
    EXPECT_FALSE(f.N12->isVisible());
    EXPECT_TRUE(router.silent(500)) << "no attempt and no de-registration";
    EXPECT_FALSE(f.controller().IsTrying());
}

// The very first start, with no password stored: the settings window opens with one line
// saying what to fill in; standard error says it as well (a run without windows has that only).
TEST_F(MainForm, FirstStartWithoutAPasswordOpensTheSettings) {
    ASSERT_TRUE(QFile::remove(SettingsFilePath()));
    MessageLog log;
    TMainForm& f = Create();
    f.ShowAtStart();
    EXPECT_TRUE(f.isVisible());
    const QString said = f.StatusBar1->currentMessage();
    EXPECT_EQ(said, "内線番号・ユーザID・パスワードを入力して「設定記憶」を押してください");
    EXPECT_LE(f.StatusBar1->fontMetrics().horizontalAdvance(said), f.StatusBar1->width() - 16)
        << "the whole line on the status bar";
    EXPECT_EQ(log.matching("no router password is stored yet").size(), 1);
    EXPECT_TRUE(router.silent(200)) << "no log-in without a password";
}

} // namespace
