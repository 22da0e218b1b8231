// The running program without any window: calls driven through the controller's sockets and
// signals, its state read through its properties.
#include "common/textfile.h"
#include "monitor/calls/callhistory.h"
#include "monitor/sip/sipdigest.h"
#include "testkit/files.h"
#include "testkit/messagelog.h"
#include "testkit/unreadable.h"
#include "tests/support/controllerfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>

namespace {

using sample::Header;

class Controller : public ControllerFixture {
protected:
    // The router offers a call to the logged-in extension.
    void Offer(const QString& from, const QString& branch) {
        routerSide.sendTo(controller->Registration().Sip().Transport().ListenPort(),
                          sample::RouterInvite(from, sample::kCalled, branch).toUtf8());
    }
    UdpPeer routerSide;
};

// From the router's INVITE to the call file: every step reported by a signal, in order.
TEST_F(Controller, OfferedCallThroughItsSignals) {
    RegWriteBool("AutoConnect", true);
    RegWriteBool("HistoryFile", true);
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}, TextEncoding::Cp932));
    RingWatchController& c = Make();
    QSignalSpy connection(&c, &RingWatchController::connectionChanged);
    QSignalSpy arrived(&c.Calls(), &CallPipeline::callHandled);
    QSignalSpy shown(&c.Tray(), &TrayState::balloonShown);
    QSignalSpy logged(&c.Calls(), &CallPipeline::callLogged);
    QSignalSpy images(&c.Tray(), &TrayState::imageChanged);
    c.Start({"RingWatch"});
    CompleteLogin();
    EXPECT_TRUE(c.property("connected").toBool());
    ASSERT_FALSE(connection.isEmpty());
    EXPECT_TRUE(connection.last()[0].toBool());
    EXPECT_EQ(c.Tray().Image(), TrayState::kOnline);

    Offer(sample::kCaller, "one");
    ASSERT_TRUE(arrived.wait(5000));
    EXPECT_EQ(c.Tray().Balloon().title, "山田");
    EXPECT_TRUE(c.Tray().Balloon().text.startsWith("0312345678\r\n"));
    EXPECT_TRUE(c.Tray().Balloon().text.endsWith("着信アリ！"));
    EXPECT_EQ(c.Tray().Balloon().icon, TrayState::kBalloonInformation);
    EXPECT_EQ(c.Tray().Balloon().timeoutMs, 60000);
    EXPECT_EQ(c.Tray().Balloon().toolTip, "0312345678");
    EXPECT_EQ(shown.size(), 1);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0][0].toString().endsWith(",0312345678"));
    EXPECT_FALSE(logged[0][1].toBool());
    EXPECT_EQ(images.last()[0].toInt(), TrayState::kCallOnline);
    EXPECT_EQ(ReadAll("data.txt"), "山田\n1");
    c.SettleFiles(); // the call log follows the call file off the call path
    EXPECT_EQ(ReadAll("history.txt"), c.Calls().History().Lines().join('\n'));

    // The router's repetition makes no second call.
    Offer(sample::kCaller, "one");
    EXPECT_FALSE(arrived.wait(300));
    EXPECT_EQ(arrived.size(), 1);
}

// A call from SIP is relayed while logged in, after it was handled normally; a call whose
// handling failed is not, nor one that comes after the log-out.
TEST_F(Controller, RelayOnlyWhileConnectedAndAfterNormalHandling) {
    relayPort = FreeUdpPort();
    RegWriteBool("HistoryFile", true);
    RingWatchController& c = Start();
    ASSERT_TRUE(c.Relay().IsListening()) << "not logged in: a receiver";
    c.LogIn();
    CompleteLogin();
    ASSERT_FALSE(c.Relay().IsListening());
    auto observer = std::make_unique<UdpPeer>(relayPort); // the port is free while logged in
    ASSERT_TRUE(observer->bound());

    Offer("\"0311111111\" <sip:x@h>", "c1");
    EXPECT_EQ(observer->receive(), "0311111111,0501234567");

    QFile::remove("data.txt");
    ASSERT_TRUE(QDir().mkdir("data.txt")); // the call file cannot be written: handling ends
    Offer("\"0322222222\" <sip:x@h>", "c2");
    EXPECT_TRUE(observer->silent(300));
    EXPECT_EQ(c.Tray().Balloon().title, "0322222222") << "handled up to the failed step";
    ASSERT_TRUE(QDir().rmdir("data.txt"));

    observer.reset();
    c.LogOut();
    ASSERT_FALSE(router.receive().isEmpty());
    ASSERT_FALSE(c.IsConnected());
    ASSERT_TRUE(c.Relay().IsListening());
    const qsizetype before = c.Calls().History().Lines().size();
    Offer("\"0333333333\" <sip:x@h>", "c3"); // still heard after the log-out
    ASSERT_TRUE(WaitUntil([&] { return c.Calls().History().Lines().size() == before + 1; }));
    // Had it relayed, its own relay listener would have logged the call a second time, before
    // a relay datagram sent now (both reach the same socket, in order).
    UdpPeer other;
    other.sendTo(c.options.ports.relay, "0399999999,sentinel");
    ASSERT_TRUE(
        WaitUntil([&] { return c.Calls().History().Lines().last().endsWith(",0399999999"); }));
    EXPECT_EQ(c.Calls().History().Lines().size(), before + 2);
}

// Renewal: the re-registration timer refreshes the adapters and logs in again with the
// account of the last log-in.
TEST_F(Controller, RenewalLogsInAgainWithTheLastAccount) {
    RegWriteBool("AutoConnect", true);
    RingWatchController& c = Make();
    c.options.sipTiming.renewalMs = 300;
    Begin();
    CompleteLogin();
    QSignalSpy adapters(&c.Registration(), &RegistrationKeeper::adaptersChanged);
    EXPECT_EQ(c.Registration().Sip().Registration().Timer2().interval(), 300);
    const QString renewal = router.receive();
    EXPECT_EQ(Header(renewal, "CSeq"), "3 REGISTER") << "the Call-ID's CSeq keeps rising";
    EXPECT_TRUE(renewal.contains("From: \"3\" <sip:3@127.0.0.1>"));
    EXPECT_TRUE(adapters.isEmpty()) << "the same adapters: the window keeps its choice";
    EXPECT_TRUE(c.IsConnected()) << "a registration that is up stays up while it is renewed";
    EXPECT_FALSE(c.Relay().IsListening()) << "the relay listener does not open meanwhile";
}

// Refused credentials: the message, then the window is asked for (a window shows it; the
// headless run writes it to standard error); the state says why, in Japanese for the tooltip.
TEST_F(Controller, RefusedCredentialsAskForTheWindow) {
    RingWatchController& c = Start();
    QSignalSpy state(&c.Registration(), &RegistrationKeeper::stateChanged);
    c.LogIn();
    const QString first = router.receive();
    ASSERT_FALSE(first.isEmpty());
    router.reply(sample::BriefChallenge(first));
    const QString answer = router.receive();
    ASSERT_FALSE(answer.isEmpty());
    router.reply(sample::Answer(answer, "403 Forbidden"));
    ASSERT_TRUE(WaitUntil([&] { return windowShown == 1; }));
    EXPECT_EQ(warnings, QStringList{"【403】ログイン認証に失敗しました。"});
    EXPECT_EQ(RegistrationStateText(c.Registration().State()), "ログイン認証に失敗しました（403）");
    EXPECT_EQ(c.Tray().ToolTip(), "ログイン認証に失敗しました（403）\n着信はまだありません");
    ASSERT_GE(state.size(), 2);
    EXPECT_EQ(RegistrationStateText(state.first()[0].value<RegistrationState>()),
              "接続しています 127.0.0.1");
}

// Any other refusal is tried again at growing pauses: no box, no window; the state says so.
TEST_F(Controller, OtherRefusalsAreTriedAgain) {
    RingWatchController& c = Make();
    c.options.sipTiming.firstRetryMs = 50;
    Begin();
    MessageLog log;
    c.LogIn();
    const QString first = router.receive();
    router.reply(sample::Answer(first, "503 Service Unavailable"));
    ASSERT_TRUE(WaitUntil([&] {
        return RegistrationStateText(c.Registration().State())
            .startsWith("ルーターに拒否されました（503）");
    }));
    EXPECT_TRUE(messages.isEmpty() && warnings.isEmpty());
    EXPECT_EQ(windowShown, 0);
    QString again;
    ASSERT_TRUE(WaitUntil([&] {
        again = router.receive(20);
        return Header(again, "CSeq") == "2 REGISTER";
    })) << "tried again";
    EXPECT_EQ(log.matching("refused the log-in with status 503").size(), 1);
}

// Store: the settings are written, the address book read again, and a log-in follows with
// the stored values and the chosen adapter.
TEST_F(Controller, StoreLogsInWithTheStoredAccount) {
    RingWatchController& c = Start();
    StoredSettings v;
    v.domain = "127.0.0.1";
    v.extension = "5";
    v.userId = "0005";
    v.password = "pw5";
    v.historyFile = true;
    v.eventMode = 2;
    v.localAddress = "127.0.0.1";
    c.Store(v);
    EXPECT_EQ(RegReadString("Naisen", ""), "5");
    EXPECT_EQ(RegReadProtected("Password", ""), "pw5");
    EXPECT_EQ(RegReadInteger("EventMode", 0), 2);
    const QString request = router.receive();
    EXPECT_TRUE(request.contains("From: \"5\" <sip:5@127.0.0.1>")) << request.toStdString();
    router.reply(sample::BriefChallenge(request));
    const QString authorization = Header(router.receive(), "Authorization");
    EXPECT_TRUE(authorization.contains(
        DigestResponseQop("0005", "r", "pw5", "n", "REGISTER", "sip:127.0.0.1",
                          sample::AuthParam(authorization, "cnonce"), "00000001")));
}

// Debug or log mode keeps the SIP traffic and saves it at the end; Quit saves the call log
// too, once, and reports the end.
TEST_F(Controller, QuitSavesTheLogsOnce) {
    RegWriteBool("HistoryFile", true);
    RingWatchController& c = Make();
    c.options.sipLogPath = profile.workDir() + "/sip.log";
    QSignalSpy sipLog(&c.TrafficLog(), &SipLog::appended);
    QSignalSpy finished(&c, &RingWatchController::finished);
    c.Start({"RingWatch", "-L"});
    c.LogIn();
    const QString sent = router.receive();
    ASSERT_EQ(sipLog.size(), 1);
    EXPECT_TRUE(sipLog[0][0].toString().endsWith(" →\r\n" + sent))
        << "its time and direction first";
    Call("0312345678");
    c.EditCallLog({"26/12/17 09:00:00,edited"});
    c.Quit();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(ReadAll("history.txt"), "26/12/17 09:00:00,edited");
    TextFileContent saved;
    ASSERT_TRUE(ReadTextFile(c.options.sipLogPath, &saved));
    EXPECT_EQ(saved.lines.mid(1), SplitTextLines(sent));
    QFile::remove(c.options.sipLogPath);
    QFile::remove("history.txt");
    controller.reset(); // the end's saves are not repeated
    EXPECT_FALSE(QFile::exists(c.options.sipLogPath));
    EXPECT_FALSE(QFile::exists("history.txt"));
}

// The call log at start: read in its encoding when logging is on, and kept so when written.
TEST_F(Controller, CallLogKeptInItsEncoding) {
    RegWriteBool("HistoryFile", true);
    ASSERT_TRUE(
        WriteTextFile("history.txt", {"26/12/17 10:00:00,0312345678,山田"}, TextEncoding::Cp932));
    RingWatchController& c = Start();
    EXPECT_EQ(c.Calls().History().Lines(), QStringList{"26/12/17 10:00:00,0312345678,山田"});
    EXPECT_EQ(c.Calls().History().Encoding(), TextEncoding::Cp932);
    EXPECT_TRUE(Call("0399999999"));
    c.SettleFiles();
    TextFileContent saved;
    ASSERT_TRUE(ReadTextFile("history.txt", &saved));
    EXPECT_EQ(saved.encoding, TextEncoding::Cp932);
    EXPECT_EQ(saved.lines.size(), 2);
}

// Logging switched off while running: calls are not logged; on again, they are.
TEST_F(Controller, CallLogFollowsTheSwitch) {
    RingWatchController& c = Start();
    EXPECT_FALSE(c.CallLogEnabled());
    Call("0311111111");
    c.SettleFiles();
    EXPECT_FALSE(QFile::exists("history.txt"));
    c.setProperty("callLogEnabled", true);
    Call("0322222222");
    c.SettleFiles();
    EXPECT_EQ(SplitTextLines(ReadAll("history.txt")).size(), 1);
}

// A sibling application beside RingWatch: no address book, the balloon prepared but not
// shown, and the log-in at start.
TEST_F(Controller, SiblingApplication) {
    profile.touchWorkFile("bell-pad.accde");
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}));
    RingWatchController& c = Make();
    QSignalSpy shown(&c.Tray(), &TrayState::balloonShown);
    c.Start({"RingWatch"});
    EXPECT_TRUE(c.HasSiblingApp());
    EXPECT_TRUE(c.Calls().AddressBook().isEmpty());
    EXPECT_FALSE(router.receive().isEmpty()) << "logs in at start";
    Call("0312345678");
    EXPECT_EQ(c.Tray().Balloon().title, "0312345678");
    EXPECT_TRUE(shown.isEmpty());
    c.ShowBalloonAgain();
    EXPECT_EQ(shown.size(), 1);
}

// Files that cannot be used are said on standard error, and the program goes on.
TEST_F(Controller, UnusableFilesAreSaid) {
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}));
    {
        UnreadableFile unreadable("address.lst");
        ASSERT_TRUE(unreadable.active());
        MessageLog log;
        RingWatchController& c = Start();
        const QStringList said = log.matching("); callers are shown by number");
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains("address.lst cannot be read (")) << said[0].toStdString();
        EXPECT_EQ(c.Calls().GetUserName("0312345678"), "");
        controller.reset();
    }
    {
        QFile conf(SettingsFilePath());
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write("[General\nDomain=\"127.0.0.1\n\xFF\xFE\x00garbage");
        conf.close();
        MessageLog log;
        Start();
        EXPECT_EQ(log.matching("is not in the settings format").size(), 1)
            << log.messages().join('\n').toStdString();
        controller.reset();
    }
    {
        QFile::remove(SettingsFilePath());
        ASSERT_TRUE(QDir().mkpath(SettingsFilePath())); // a folder where the file should be
        MessageLog log;
        EXPECT_FALSE(RegWriteString("Domain", "127.0.0.1"));
        EXPECT_EQ(log.matching("settings not saved to " + SettingsFilePath()).size(), 1);
        ASSERT_TRUE(QDir().rmdir(SettingsFilePath()));
    }
}

} // namespace
