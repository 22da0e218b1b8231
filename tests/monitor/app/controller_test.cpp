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

// The router watch: only while logged in, one echo every tick; a missed echo is asked again, and
// once more by SIP OPTIONS, before the router counts as gone and a fresh log-in starts; every
// 30 s unless told otherwise.
TEST_F(Controller, RouterWatchOnlyWhileLoggedIn) {
    RegWriteBool("AutoConnect", true);
    RingWatchController& c = Make();
    EXPECT_EQ(c.options.watch.intervalMs, 30000);
    c.options.watch.intervalMs = 50;
    c.options.sipTiming.t2Ms = 200; // an OPTIONS nobody answers is given up soon
    Begin();
    SpinEvents(200);
    EXPECT_TRUE(Pinged().isEmpty()) << "no echo request while not logged in";
    CompleteLogin();
    ASSERT_TRUE(WaitUntil([&] { return Pinged().size() >= 2; })) << "one every tick";
    EXPECT_EQ(Pinged().first(), "127.0.0.1");
    EXPECT_TRUE(router.silent(100)) << "the router answers: nothing is sent";
    pingAnswer = false;
    const qsizetype before = Pinged().size();
    QString next = router.receive();
    EXPECT_TRUE(next.startsWith("OPTIONS sip:127.0.0.1 SIP/2.0")) << next.toStdString();
    EXPECT_GE(Pinged().size(), before + 3) << "the echo asked again first";
    while (next.startsWith("OPTIONS "))
        next = router.receive();
    EXPECT_TRUE(next.contains("CSeq: 3 REGISTER")) << "logs in again: " << next.toStdString();
    EXPECT_TRUE(c.Registration().Watch().Timer3().isActive());
    EXPECT_EQ(c.Registration().Watch().Timer3().interval(), 50);
}

// What a router's answers to the watch make of it, once logged in: an echo lost once costs
// nothing; a router that drops echoes but answers SIP OPTIONS is watched by OPTIONS (said once);
// one that answers neither is left to the registrar's bindings (said once). None of them logs
// in again, however many ticks pass.
TEST_F(Controller, RouterWatchTrustsOnlyWhatItConfirms) {
    struct Case {
        const char* name;
        int echoesLost; // before the echo answers; -1: it never does
        bool optionsAnswered;
        const char* said; // once; empty: nothing
        bool echoesAfter; // the watch still asks by echo
    };
    for (const Case& t :
         {Case{"one echo lost", 1, true, "", true},
          Case{"echo dropped", -1, true, "does not answer ICMP echoes but SIP OPTIONS", false},
          Case{"nothing answers", -1, false, "answers neither ICMP echoes nor SIP OPTIONS",
               false}}) {
        SCOPED_TRACE(t.name);
        RegWriteBool("AutoConnect", true);
        std::atomic<int> lost{t.echoesLost};
        echo = [&](const QString&) { return t.echoesLost >= 0 && lost-- <= 0; };
        RingWatchController& c = Make();
        c.options.watch.intervalMs = 50;
        c.options.sipTiming.t1Ms = 50;
        c.options.sipTiming.t2Ms = 100;
        MessageLog log;
        Begin();
        CompleteLogin();
        QStringList sent;
        QElapsedTimer ticks;
        ticks.start();
        while (ticks.elapsed() < 1500) { // about thirty ticks
            const QString request = router.receive(25);
            if (request.isEmpty())
                continue;
            sent.append(request.section("\r\n", 0, 0));
            if (request.startsWith("OPTIONS ") && t.optionsAnswered)
                router.reply(sample::Ok(request));
        }
        EXPECT_TRUE(sent.filter("REGISTER").isEmpty()) << sent.join(" | ").toStdString();
        EXPECT_TRUE(c.IsConnected());
        if (*t.said) {
            EXPECT_EQ(log.matching(t.said).size(), 1) << log.messages().join('\n').toStdString();
        }
        EXPECT_TRUE(log.matching("does not answer;").isEmpty());
        const qsizetype echoes = Pinged().size();
        SpinEvents(200);
        EXPECT_EQ(Pinged().size() > echoes, t.echoesAfter);
        controller.reset();
        echo = nullptr;
        ClearPinged();
        while (!router.receive(50).isEmpty()) {
        } // what the last run left on its way
    }
}

// A log-in that waits for a router that did not answer goes the moment the router answers
// again, not after its pause.
TEST_F(Controller, LogInGoesWhenTheRouterIsBack) {
    RegWriteBool("AutoConnect", true);
    RingWatchController& c = Make();
    c.options.watch.intervalMs = 50;
    c.options.sipTiming.t1Ms = 50;
    c.options.sipTiming.t2Ms = 100;
    c.options.sipTiming.transactionMs = 300;
    c.options.sipTiming.firstRetryMs = 60000; // the pause alone would wait a minute
    Begin();
    CompleteLogin();
    ASSERT_TRUE(WaitUntil([&] { return !Pinged().isEmpty(); })) << "the echo answered once";
    pingAnswer = false;
    QString next;
    while (!(next = router.receive()).contains("CSeq: 3 REGISTER") && !next.isEmpty()) {
    }
    ASSERT_FALSE(next.isEmpty()) << "the router went: a fresh log-in";
    ASSERT_TRUE(WaitUntil([&] {
        return c.Registration().Sip().Registration().RetryTimer().isActive();
    })) << "no answer: the next attempt waits";
    while (!router.receive(50).isEmpty()) {
    } // the attempt's last retransmissions
    MessageLog log;
    pingAnswer = true;
    const QString again = router.receive(2000);
    EXPECT_TRUE(again.startsWith("REGISTER ")) << again.toStdString();
    EXPECT_EQ(log.matching("answers again; logging in now").size(), 1);
}

// A renewal that gets no answer ends with the registration it renews (granted 2 s here), not
// 32 s later: from then on the log-in waits for the router, and with its echo answering the
// router is asked by SIP every second; the moment it answers, the log-in goes.
TEST_F(Controller, UnansweredRenewalEndsWithItsRegistrationAndWaitsForSip) {
    RegWriteBool("AutoConnect", true);
    RingWatchController& c = Make();
    c.options.watch.intervalMs = 50;
    c.options.sipTiming.firstRetryMs = 60000; // the pause alone would wait a minute
    Begin();
    const QString first = router.receive();
    router.reply(sample::BriefChallenge(first));
    const QString answer = router.receive();
    router.reply(sample::Answer(answer, "200 OK", "Expires: 2\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); }));
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(WaitUntil([&] { return !c.IsConnected(); }, 5000));
    EXPECT_LT(since.elapsed(), 3500) << "renewed after 1 s, given up 1 s later";
    MessageLog log;
    QString request;
    QElapsedTimer waiting;
    waiting.start();
    int unanswered = 0;
    bool back = false;
    while (waiting.elapsed() < 5000) {
        request = router.receive(200);
        if (back && request.startsWith("REGISTER "))
            break; // the log-in after the router came back
        if (!request.startsWith("OPTIONS "))
            continue;           // the given-up renewal's last retransmissions
        if (++unanswered > 2) { // the SIP service is back
            router.reply(sample::Ok(request));
            back = true;
        }
    }
    EXPECT_GT(unanswered, 2) << "asked by SIP while its echo answered";
    EXPECT_TRUE(request.startsWith("REGISTER ")) << "the log-in, at once";
    EXPECT_EQ(log.matching("answers again; logging in now").size(), 1);
}

// A log-out of the user's own is no loss of the router: nothing is told after the wait.
TEST_F(Controller, ALogOutIsNoLossOfTheRouter) {
    RegWriteBool("AutoConnect", true);
    RingWatchController& c = Make();
    c.options.routerLostMs = 100;
    Begin();
    CompleteLogin();
    c.LogOut();
    SpinEvents(400);
    EXPECT_TRUE(notifications.isEmpty()) << notifications.join(' ').toStdString();
}

// The echo request runs off the event loop's thread: calls are handled while it waits, and a
// tick meanwhile sends no second echo; the missed one is asked again once it is over.
TEST_F(Controller, EchoRequestNeverHoldsUpCalls) {
    RegWriteBool("AutoConnect", true);
    QSemaphore entered, release;
    std::atomic<int> asked{0};
    echo = [&](const QString&) {
        entered.release();
        if (asked++ == 0)
            release.tryAcquire(1, 10000); // a router that takes its time
        return false;
    };
    RingWatchController& c = Make();
    c.options.watch.intervalMs = 50; // ticks go on while the first echo waits
    Begin();
    CompleteLogin();
    ASSERT_TRUE(WaitUntil([&] { return entered.tryAcquire(); }));
    SpinEvents(200); // ticks while the first echo still waits

    UdpPeer syslog;
    syslog.sendTo(c.Syslog().Port(), "TEL[**/*] InComing Call from 0312345678");
    ASSERT_TRUE(WaitUntil([] { return QFile::exists("data.txt"); }))
        << "the call is handled while the echo waits";
    EXPECT_FALSE(entered.tryAcquire()) << "one echo at a time";
    release.release();
    EXPECT_TRUE(WaitUntil([&] { return entered.tryAcquire(); })) << "no answer: asked again";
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
