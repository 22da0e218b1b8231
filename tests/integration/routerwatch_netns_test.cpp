// The router watch against a real registrar, in a network namespace of the test's own (needs
// root): a router whose echo replies stop for a while (a blip) and one that cannot be asked by
// ICMP at all. Kamailio plays the router; the watch's interval is shortened.
#include "monitor/platform/ping.h"
#include "testkit/kamailio.h"
#include "testkit/messagelog.h"
#include "testkit/netns.h"
#include "tests/support/controllerfixture.h"
#include "tests/support/require.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

const QString kRealm = "ringwatch.test";
const QString kPassword = "pw-watch";

bool IgnoreEchoRequests(bool ignore) {
    QFile setting("/proc/sys/net/ipv4/icmp_echo_ignore_all"); // this namespace's own
    return setting.open(QIODevice::WriteOnly) && setting.write(ignore ? "1" : "0") == 1;
}

class RouterWatch : public ControllerFixture {
protected:
    static void SetUpTestSuite() { skipReason_ = EnterTestNetwork({LanAdapter()}); }
    void SetUp() override {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
        REQUIRE_KAMAILIO();
        ControllerFixture::SetUp();
        QString error;
        ASSERT_TRUE(registrar.Start(FreeUdpPort(), kRealm, kPassword, &error))
            << error.toStdString();
        registrarPort = registrar.port();
        RegWriteProtected("Password", kPassword);
        RegWriteBool("AutoConnect", true);
    }
    void TearDown() override {
        IgnoreEchoRequests(false);
        ControllerFixture::TearDown();
    }

    // Started with the real echo request (or none), the watch every 300 ms.
    RingWatchController& StartWatching(bool icmp) {
        RingWatchController& c = Make();
        c.options.watch.echo = [](const QString& address) { return PingHost(address); };
        c.options.watch.icmpAvailable = [icmp] { return icmp && IcmpAvailable(); };
        c.options.watch.intervalMs = 300;
        c.options.watch.confirmPauseMs = 100;
        c.options.sipTiming.t2Ms = 300; // an OPTIONS nobody answers is given up soon
        return Begin();
    }

    KamailioRegistrar registrar;
    static inline std::string skipReason_;
};

// Echo replies stop for longer than the watch's interval while SIP still answers: the missed
// echoes are asked again and once more by SIP OPTIONS, which the router answers, so RingWatch
// stays registered without a new log-in and without a message.
TEST_F(RouterWatch, EchoBlipCostsNoLogIn) {
    MessageLog log;
    RingWatchController& c = StartWatching(true);
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); })) << registrar.output().toStdString();
    SpinEvents(700); // the echo answered a few times
    ASSERT_TRUE(IgnoreEchoRequests(true));
    SpinEvents(2000); // the blip lasts a few watch intervals
    ASSERT_TRUE(IgnoreEchoRequests(false));
    SpinEvents(700);
    EXPECT_TRUE(c.IsConnected());
    EXPECT_TRUE(log.matching("logging in again").isEmpty())
        << log.messages().join('\n').toStdString();
    EXPECT_EQ(log.matching("logged in to").size(), 1) << "the first log-in only";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_EQ(log.matching("router watch: an ICMP echo").size(), 1) << "said once which it uses";
}

// A router that drops echoes from the LAN from the start but answers SIP: said once, watched by
// SIP OPTIONS from then on, and no log-in is ever made for it.
TEST_F(RouterWatch, EchoDroppedFromTheStartIsWatchedBySip) {
    ASSERT_TRUE(IgnoreEchoRequests(true));
    MessageLog log;
    RingWatchController& c = StartWatching(true);
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); })) << registrar.output().toStdString();
    SpinEvents(3000); // ten watch intervals
    EXPECT_TRUE(c.IsConnected());
    EXPECT_EQ(log.matching("does not answer ICMP echoes but SIP OPTIONS").size(), 1)
        << log.messages().join('\n').toStdString();
    EXPECT_TRUE(log.matching("logging in again").isEmpty());
    EXPECT_EQ(log.matching("logged in to").size(), 1);
}

// A router that reboots (no echo, no SIP) is confirmed gone, then logged in to again within two
// seconds of answering again, although the next attempt's pause would be much longer.
TEST_F(RouterWatch, RebootedRouterIsLoggedInToAsSoonAsItAnswers) {
    MessageLog log;
    RingWatchController& c = Make();
    c.options.watch.echo = [](const QString& address) { return PingHost(address); };
    c.options.watch.icmpAvailable = [] { return IcmpAvailable(); };
    c.options.watch.intervalMs = 300;
    c.options.watch.confirmPauseMs = 100;
    c.options.sipTiming.t2Ms = 300;
    c.options.sipTiming.transactionMs = 1000;
    c.options.sipTiming.firstRetryMs = 20000;
    Begin();
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); })) << registrar.output().toStdString();
    SpinEvents(700);
    ASSERT_TRUE(IgnoreEchoRequests(true));
    registrar.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !c.IsConnected(); }, 10000));
    EXPECT_EQ(log.matching("does not answer; logging in again").size(), 1);
    SpinEvents(2000); // the first attempt gets no answer; the next one waits 20 s
    ASSERT_TRUE(c.Registration().Sip().Registration().RetryTimer().isActive());
    QString error;
    ASSERT_TRUE(registrar.Start(registrarPort, kRealm, kPassword, &error)) << error.toStdString();
    ASSERT_TRUE(IgnoreEchoRequests(false));
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); }, 10000));
    EXPECT_LT(back.elapsed(), 2000);
    EXPECT_EQ(log.matching("answers again; logging in now").size(), 1);
}

// A registrar restarted under a registered RingWatch forgets the registration while its
// address answers as before: the check with the registrar notices it at its next question and
// RingWatch registers again at once; until then its questions were answered with ours listed.
TEST_F(RouterWatch, RestartedRegistrarIsNoticedAndRegisteredAgain) {
    MessageLog log;
    RingWatchController& c = Make();
    c.options.watch.echo = [](const QString& address) { return PingHost(address); };
    c.options.check.intervalMs = 500;
    Begin();
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); })) << registrar.output().toStdString();
    SpinEvents(1300); // asked twice, ours listed
    EXPECT_TRUE(log.matching("registration check").isEmpty()) << "Kamailio lists ours";
    registrar.Stop();
    QString error;
    ASSERT_TRUE(registrar.Start(registrarPort, kRealm, kPassword, &error)) << error.toStdString();
    QElapsedTimer forgot;
    forgot.start();
    ASSERT_TRUE(WaitUntil(
        [&] { return !log.matching("no longer holds the registration of extension").isEmpty(); },
        5000))
        << log.messages().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); }, 5000));
    EXPECT_LT(forgot.elapsed(), 2000) << "noticed at the next question";
    EXPECT_TRUE(messages.isEmpty());
}

// Where no ICMP socket can be had the watch asks the router by SIP OPTIONS: a router that
// answers is left alone; one that is gone makes RingWatch log in again and keep trying.
TEST_F(RouterWatch, OptionsWhereNoIcmp) {
    MessageLog log;
    RingWatchController& c = StartWatching(false);
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnected(); })) << registrar.output().toStdString();
    SpinEvents(1200); // a few watch ticks, each answered
    EXPECT_TRUE(c.IsConnected());
    EXPECT_EQ(log.matching("SIP OPTIONS request").size(), 1);
    EXPECT_TRUE(log.matching("does not answer").isEmpty());

    registrar.Stop();
    ASSERT_TRUE(WaitUntil(
        [&] { return !log.matching("does not answer; logging in again").isEmpty(); }, 10000));
    EXPECT_FALSE(c.IsConnected());
    EXPECT_TRUE(c.Registration().Sip().Registration().Trying());
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace

namespace {

// A log-in that is being retried is tried at once when the network changes, from the new
// address, instead of after its pause.
class NetworkChange : public ControllerFixture {
protected:
    static void SetUpTestSuite() { skipReason_ = EnterTestNetwork({LanAdapter()}); }
    void SetUp() override {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
        ControllerFixture::SetUp();
    }
    static inline std::string skipReason_;
};

TEST_F(NetworkChange, RetriedLogInGoesAtOnceFromTheNewAddress) {
    RingWatchController& c = Make();
    c.options.networkSettleMs = 100;
    c.options.sipTiming.transactionMs = 300;
    c.options.sipTiming.firstRetryMs = 60000; // only a change of the network brings one soon
    c.Start({"RingWatch"});
    c.LogIn();
    ASSERT_FALSE(router.receive().isEmpty());
    ASSERT_TRUE(WaitUntil(
        [&] { return c.Registration().State().phase == SipRegistration::Phase::NoAnswer; }));
    while (!router.receive(50).isEmpty()) {
    } // the retransmissions

    ASSERT_TRUE(RunIp({"addr", "add", "192.0.2.77/24", "dev", "v0"}));
    const QString attempt = router.receive(5000);
    ASSERT_FALSE(attempt.isEmpty()) << "the change brought an attempt";
    EXPECT_TRUE(attempt.contains("Contact: \"3\" <sip:3@192.0.2.77:")) << attempt.toStdString();
    EXPECT_EQ(c.Registration().ClientAddress(), "192.0.2.77");
}

} // namespace

namespace {

// While logged in: a link coming and going with no address of ours changes nothing; a new
// address of the chosen adapter is announced to the router at once.
TEST_F(NetworkChange, LoggedInFollowsTheAddressOnly) {
    RegWriteBool("AutoConnect", true);
    RingWatchController& c = Make();
    c.options.networkSettleMs = 100;
    c.Start({"RingWatch"});
    CompleteLogin();

    ASSERT_TRUE(RunIp({"link", "add", "v8", "type", "veth", "peer", "name", "v9"}));
    ASSERT_TRUE(RunIp({"link", "set", "v8", "up"}));
    EXPECT_TRUE(router.silent(800)) << "no address changed";
    EXPECT_TRUE(c.IsConnected());

    ASSERT_TRUE(RunIp({"addr", "del", "192.0.2.5/24", "dev", "v0"}));
    ASSERT_TRUE(RunIp({"addr", "add", "192.0.2.6/24", "dev", "v0"}));
    const QString again = router.receive(5000);
    ASSERT_FALSE(again.isEmpty()) << "the new address brought a log-in";
    EXPECT_TRUE(again.contains("Contact: \"3\" <sip:3@192.0.2.6:")) << again.toStdString();
    ASSERT_TRUE(RunIp({"link", "del", "v8"}));
}

} // namespace
