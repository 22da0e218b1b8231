// Relay across hosts: the test's own network namespace plays the router's segment (a bridge
// and Kamailio as the router), and two more namespaces hold one RingWatch each, in separate
// profiles. The logged-in RingWatch receives a call through Kamailio and broadcasts it; the
// one that is not logged in records it. Everything stays inside the namespaces, which the test
// removes afterwards, also on failure.
#include "testkit/kamailio.h"
#include "testkit/namespacedringwatch.h"
#include "testkit/netns.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"
#include "tests/support/require.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A host on the segment with its RingWatch, started with the settings it needs.
class Host : public NamespacedRingWatch {
public:
    using NamespacedRingWatch::NamespacedRingWatch;

    bool Start(bool autoConnect, const QString& password) {
        ringwatch().SetSetting("Domain", "192.0.2.1");
        ringwatch().SetSetting("Password", password); // clear text, as an earlier release stored it
        ringwatch().SetSetting("AutoConnect", autoConnect ? 1 : 0);
        ringwatch().SetSetting("HistoryFile", 1);
        return ringwatch().Start();
    }
    QString output() { return ringwatch().output(); }
    QStringList history() { return ringwatch().history(); }
};

class RelayAcrossHosts : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_KAMAILIO();
        // This process becomes the router's host: a bridge with the router's address.
        const std::string why =
            EnterTestNetwork({{.name = "rwbr0", .addresses = {"192.0.2.1/24"}, .bridge = true}});
        if (!why.empty())
            GTEST_SKIP() << why;
        const QString tag = QString::number(QCoreApplication::applicationPid());
        loggedIn = std::make_unique<Host>("rwA" + tag, "192.0.2.11");
        listener = std::make_unique<Host>("rwB" + tag, "192.0.2.12");
        QString error;
        ASSERT_TRUE(loggedIn->Join("rwbr0", &error)) << error.toStdString();
        ASSERT_TRUE(listener->Join("rwbr0", &error)) << error.toStdString();
        ASSERT_TRUE(registrar.Start(5060, "ringwatch.test", "pw-relay", &error, "192.0.2.1"))
            << error.toStdString();
    }

    KamailioRegistrar registrar;
    std::unique_ptr<Host> loggedIn, listener;
};

TEST_F(RelayAcrossHosts, LoggedInInstanceRelaysToTheOther) {
    ASSERT_TRUE(listener->Start(false, "pw-relay"));
    ASSERT_TRUE(loggedIn->Start(true, "pw-relay"));
    ASSERT_TRUE(
        WaitUntil([&] { return loggedIn->output().contains("logged in to 192.0.2.1"); }, 15000))
        << loggedIn->output().toStdString() << registrar.output().toStdString();
    SpinEvents(300); // the other instance is up and listening by now

    UdpPeer caller; // on the router's host
    const QByteArray invite = sample::CallerInvite(
        5060, caller.port(), "\"0312345678\" <sip:0312345678@192.0.2.1>", "relay1", "192.0.2.1");
    caller.sendTo(QHostAddress("192.0.2.1"), 5060, invite);

    ASSERT_TRUE(WaitUntil([&] { return !listener->history().isEmpty(); }, 15000))
        << "logged in: " << loggedIn->output().toStdString()
        << "\nlistener: " << listener->output().toStdString();
    EXPECT_TRUE(listener->history().first().endsWith(",0312345678"));
    SpinEvents(1500); // repeats of the offer, and any echo of the broadcast
    EXPECT_EQ(loggedIn->history().size(), 1) << "its own broadcast does not come back";
    EXPECT_EQ(listener->history().size(), 1);
}

} // namespace
