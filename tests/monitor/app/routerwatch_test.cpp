// The router watch and the user's word about the router, through the controller: what its
// echoes and SIP questions make of a router that keeps quiet, goes away or comes back.
#include "testkit/messagelog.h"
#include "testkit/sipmessages.h"
#include "tests/support/controllerfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <atomic>

namespace {

using Watch = ControllerFixture;

// The router watch: only while logged in, one echo every tick; a missed echo is asked again, and
// once more by SIP OPTIONS, before the router counts as gone and a fresh log-in starts; every
// 30 s unless told otherwise.
TEST_F(Watch, RouterWatchOnlyWhileLoggedIn) {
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
TEST_F(Watch, RouterWatchTrustsOnlyWhatItConfirms) {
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
TEST_F(Watch, LogInGoesWhenTheRouterIsBack) {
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
TEST_F(Watch, UnansweredRenewalEndsWithItsRegistrationAndWaitsForSip) {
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
TEST_F(Watch, ALogOutIsNoLossOfTheRouter) {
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
TEST_F(Watch, EchoRequestNeverHoldsUpCalls) {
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

} // namespace
