// The MQTT link against a real Mosquitto on loopback: messages both ways, a refused log-in
// retried at growing pauses, a certificate that is not trusted, and a broker that goes away and
// comes back with what waited for it delivered once.
#include "monitor/broker/mqttclient.h"
#include "testkit/mosquittobroker.h"
#include "testkit/testca.h"
#include "testkit/wait.h"
#include "tests/support/require.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Phase = MqttLinkState::Phase;
using Problem = MqttLinkState::Problem;

// With these values the pauses between attempts run 100, 200, 400, 400 ms, so both the doubling
// and the cap show within a second or so.
constexpr MqttTiming kQuick{.firstRetryMs = 100, .maxRetryMs = 400, .connectTimeoutMs = 3000};

// Each test sets what else it needs (subscriptions, user, TLS, will) on the returned copy. Clients
// connected at the same time need different ids, because an MQTT broker drops the older connection
// when a second one arrives with the same id.
MqttEndpoint Endpoint(quint16 port, const QString& clientId) {
    MqttEndpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = port;
    endpoint.clientId = clientId;
    return endpoint;
}

// The states a client went through, in order.
struct StateLog {
    // Create the log before Start(), or the first states are missed. The connected lambda holds
    // this object's address, so the log must stay where it was built.
    explicit StateLog(MqttClient& client) {
        QObject::connect(&client, &MqttClient::stateChanged,
                         [this](const MqttLinkState& s) { states.append(s); });
    }
    // Searches the whole history, not just the current state, so a state that came and went
    // between two polls still counts. Phase and problem must both match: Reached(Phase::Retrying)
    // alone does not find a retry that carries a problem.
    bool Reached(Phase phase, Problem problem = Problem::None) const {
        for (const MqttLinkState& s : states)
            if (s.phase == phase && s.problem == problem)
                return true;
        return false;
    }
    QList<MqttLinkState> states;
};

// Keeps each message as one string, topic, space, payload, in order of arrival; payload 0 on
// ringwatch/t/call becomes "ringwatch/t/call 0".
struct Received {
    explicit Received(MqttClient& client) {
        QObject::connect(&client, &MqttClient::messageArrived,
                         [this](const QString& topic, const QByteArray& payload) {
                             messages.append(topic + u' ' + QString::fromUtf8(payload));
                         });
    }
    QStringList messages;
};

class MqttLink : public ::testing::Test {
protected:
    // Without a Mosquitto binary this returns without failing and leaves the decision to
    // REQUIRE_MOSQUITTO(), which therefore has to come first in every test body.
    void SetUp() override {
        if (MosquittoBroker::Binary().isEmpty())
            return;
        QString error;
        ASSERT_TRUE(broker.Start(options, &error)) << error.toStdString();
    }
    // Read once, when SetUp() starts the broker. A derived fixture has to fill it before that, in
    // its constructor or ahead of its call to MqttLink::SetUp().
    MosquittoBroker::Options options;
    MosquittoBroker broker;
};

TEST_F(MqttLink, MessagesGoBothWaysInOrder) {
    REQUIRE_MOSQUITTO();
    MqttClient listener(4096), publisher(4096);
    MqttEndpoint listening = Endpoint(broker.port(), "link-listener");
    listening.subscriptions = {"ringwatch/t/call"};
    Received received(listener);
    QString error;
    ASSERT_TRUE(listener.Start(listening, kQuick, &error)) << error.toStdString();
    // The listener has to be connected before anything is published, since a message that reaches
    // the broker ahead of the subscription could pass it by.
    ASSERT_TRUE(WaitUntil([&] { return listener.IsConnected(); }));
    // Published before its connection is up: it waits and goes out in order.
    ASSERT_TRUE(publisher.Start(Endpoint(broker.port(), "link-publisher"), kQuick, &error));
    for (int i = 0; i < 5; ++i)
        publisher.Publish("ringwatch/t/call", QByteArray::number(i), false);
    ASSERT_TRUE(WaitUntil([&] { return received.messages.size() == 5; }))
        << received.messages.join('|').toStdString();
    EXPECT_EQ(received.messages,
              QStringList({"ringwatch/t/call 0", "ringwatch/t/call 1", "ringwatch/t/call 2",
                           "ringwatch/t/call 3", "ringwatch/t/call 4"}));
    EXPECT_EQ(publisher.Queued(), 0);

    // Larger than the reader takes: told by its size, never handed on.
    QSignalSpy tooLarge(&listener, &MqttClient::messageTooLarge);
    // 5000 bytes exceed the 4096 the listener was built with; the signal's second argument carries
    // the size.
    publisher.Publish("ringwatch/t/call", QByteArray(5000, 'x'), false);
    ASSERT_TRUE(WaitUntil([&] { return tooLarge.size() == 1; }));
    EXPECT_EQ(tooLarge.at(0).at(1).value<qsizetype>(), 5000);
    EXPECT_EQ(received.messages.size(), 5);
}

class MqttLinkWithUsers : public MqttLink {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp(), where the broker starts
    // with these options.
    MqttLinkWithUsers() { options.users = {{"pi", "pi-secret", {}, {"ringwatch/#"}}}; }
};

TEST_F(MqttLinkWithUsers, RefusedLogInIsRetriedAtGrowingPausesAndNeverConnects) {
    REQUIRE_MOSQUITTO();
    MqttClient client(4096);
    StateLog log(client);
    MqttEndpoint endpoint = Endpoint(broker.port(), "link-refused");
    endpoint.user = "pi";
    endpoint.password = "wrong";
    QString error;
    ASSERT_TRUE(client.Start(endpoint, kQuick, &error));
    QList<int> pauses;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The condition is polled and rebuilds the list from the full log each time. Without
            // clearing, a single 100 ms retry seen on four polls would look like four pauses.
            pauses.clear();
            for (const MqttLinkState& s : log.states) {
                if (s.phase == Phase::Retrying)
                    pauses.append(s.nextTryMs);
            }
            return pauses.size() >= 4;
        },
        10000));
    // More than four retries may be logged by the time the poll looks, so only the first four are
    // compared. The fourth pause would be 800 ms without the cap.
    EXPECT_EQ(pauses.mid(0, 4), QList<int>({100, 200, 400, 400})) << "doubling, then the cap";
    for (const MqttLinkState& s : log.states) {
        if (s.phase == Phase::Retrying) {
            EXPECT_EQ(s.problem, Problem::Refused) << s.detail.toStdString();
        }
    }
    EXPECT_FALSE(log.Reached(Phase::Connected));
    client.Stop();
    EXPECT_EQ(client.State().phase, Phase::Off);

    // The right password gets in.
    MqttClient right(4096);
    // Only the password changes. The client id is used again, which works because the refused
    // client was stopped first and no longer retries under it.
    endpoint.password = "pi-secret";
    ASSERT_TRUE(right.Start(endpoint, kQuick, &error));
    EXPECT_TRUE(WaitUntil([&] { return right.IsConnected(); }));
}

class MqttLinkTls : public MqttLink {
protected:
    // The base SetUp() comes last: it starts the broker, which needs the certificate, the key and
    // the second address in its options by then.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(MakeTestCa(caDir.path(), &ca, &error)) << error.toStdString();
        options.certFile = ca.certFile;
        options.keyFile = ca.keyFile;
        options.addresses.append("127.0.0.2"); // a name the certificate does not have
        MqttLink::SetUp();
    }
    QTemporaryDir caDir;
    TestCa ca;
};

TEST_F(MqttLinkTls, OnlyATrustedCertificateForTheRightNameConnects) {
    REQUIRE_MOSQUITTO();
    struct Case {
        const char* what;
        QString host;
        QString caFile; // empty: the system's authorities
        Problem expected;
    };
    // The first case lacks the CA, the second has it but dials an address the certificate does not
    // name, so trust and name are each tested on their own.
    const QList<Case> cases = {
        {"the system's authorities do not know the test's CA", "127.0.0.1", "", Problem::Untrusted},
        {"another name than the certificate's", "127.0.0.2", ca.caFile, Problem::Untrusted},
        {"the test's CA and the certificate's name", "localhost", ca.caFile, Problem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MqttClient client(4096);
        StateLog log(client);
        MqttEndpoint endpoint = Endpoint(broker.port(), "link-tls");
        endpoint.host = c.host;
        endpoint.tls = true;
        endpoint.caFile = c.caFile;
        QString error;
        ASSERT_TRUE(client.Start(endpoint, kQuick, &error)) << error.toStdString();
        // Problem::None doubles as "should connect"; any other expected problem has to show up on
        // a retry.
        const Phase expected = c.expected == Problem::None ? Phase::Connected : Phase::Retrying;
        ASSERT_TRUE(WaitUntil([&] { return log.Reached(expected, c.expected); }, 8000))
            << (log.states.isEmpty() ? std::string("no state")
                                     : log.states.last().detail.toStdString());
        // The log goes back to the start, so this also catches a client that connected briefly
        // before it rejected the certificate.
        if (c.expected != Problem::None) {
            EXPECT_FALSE(log.Reached(Phase::Connected));
        }
    }
}

TEST_F(MqttLink, NoBrokerThereIsSaidAtOnceNotAfterTheTimeOut) {
    REQUIRE_MOSQUITTO();
    // Stopping the broker frees a port that was just in use, so nothing listens there and loopback
    // refuses the connection straight away.
    const quint16 port = broker.port();
    broker.Stop();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        MqttClient client(4096);
        StateLog log(client);
        MqttEndpoint endpoint = Endpoint(port, "link-nobody");
        endpoint.tls = tls;
        QString error;
        // The 20 s connect timeout is far beyond the 3 s wait below, so the test passes only if
        // the refusal itself is reported. With kQuick's 3 s the two could not be told apart.
        ASSERT_TRUE(client.Start(
            endpoint, {.firstRetryMs = 100, .maxRetryMs = 100, .connectTimeoutMs = 20000}, &error));
        ASSERT_TRUE(
            WaitUntil([&] { return log.Reached(Phase::Retrying, Problem::Unreachable); }, 3000))
            << (log.states.isEmpty() ? "" : log.states.last().detail.toStdString());
    }
}

TEST_F(MqttLink, StopDeliversWhatWasPublishedThenSaysGoodbye) {
    REQUIRE_MOSQUITTO();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        MqttClient listener(4096), publisher(4096);
        MqttEndpoint listening = Endpoint(broker.port(), "link-end-listener");
        listening.subscriptions = {"ringwatch/t/#"};
        Received received(listener);
        // The round is part of the id because the broker's output is searched for it below; with a
        // fixed id, an earlier round's line would satisfy the check.
        MqttEndpoint publishing = Endpoint(broker.port(), QStringLiteral("link-end-%1").arg(round));
        // A broker publishes the will when a client goes without a DISCONNECT, so "vanished"
        // arriving would betray a dropped connection.
        publishing.willTopic = "ringwatch/t/status";
        publishing.willPayload = "vanished";
        QString error;
        ASSERT_TRUE(listener.Start(listening, kQuick, &error));
        ASSERT_TRUE(publisher.Start(publishing, kQuick, &error));
        ASSERT_TRUE(WaitUntil([&] { return listener.IsConnected() && publisher.IsConnected(); }));
        for (int i = 0; i < 20; ++i)
            publisher.Publish("ringwatch/t/call", QByteArray::number(i), i == 19);
        publisher.Publish("ringwatch/t/status", "offline", true);
        publisher.Stop(); // at once, as the program's end does
        // Twenty calls and one status make 21. All were handed over right before Stop(), so they
        // have to leave before the connection closes.
        ASSERT_TRUE(WaitUntil([&] { return received.messages.size() >= 21; }))
            << received.messages.size();
        // Leaves time for a late will to arrive; otherwise the checks on the last message and on
        // "vanished" could pass too early.
        SpinEvents(200);
        EXPECT_EQ(received.messages.last(), "ringwatch/t/status offline");
        EXPECT_FALSE(received.messages.contains("ringwatch/t/status vanished"))
            << "a goodbye, not a vanished client";
        EXPECT_TRUE(broker.output().contains(publishing.clientId + " disconnected."))
            << broker.output().toStdString();
    }
}

TEST_F(MqttLink, BrokerAwayAndBackDeliversWhatWaitedOnce) {
    REQUIRE_MOSQUITTO();
    MqttClient listener(4096), publisher(4096);
    MqttEndpoint listening = Endpoint(broker.port(), "link-sleeper");
    listening.persistentSession = true; // the broker keeps what comes for it
    listening.subscriptions = {"ringwatch/t/call"};
    Received received(listener);
    QString error;
    ASSERT_TRUE(listener.Start(listening, kQuick, &error));
    ASSERT_TRUE(publisher.Start(Endpoint(broker.port(), "link-waker"), kQuick, &error));
    // The listener's session and subscription must exist at the broker before it goes away, or
    // nothing would be kept for it.
    ASSERT_TRUE(WaitUntil([&] { return listener.IsConnected() && publisher.IsConnected(); }));

    broker.Stop();
    // Both clients must have noticed the loss first. A publish on a connection still thought to be
    // up might not count as waiting, and the queue of 3 is checked right after.
    ASSERT_TRUE(WaitUntil([&] { return !publisher.IsConnected() && !listener.IsConnected(); }));
    for (const char* call : {"a", "b", "c"})
        publisher.Publish("ringwatch/t/call", call, false);
    EXPECT_EQ(publisher.Queued(), 3);
    SpinEvents(500); // attempts fail meanwhile; nothing is lost
    // The clients are not started again and keep trying the port they were given, so the broker
    // has to return on that one. Either may be back first; if it is the publisher, the persistent
    // session holds the calls for the listener.
    ASSERT_TRUE(broker.Start(&error)) << error.toStdString();

    // At least three, not exactly three: a quick duplicate then fails the comparison below with
    // the full list instead of running out the wait.
    ASSERT_TRUE(WaitUntil([&] { return received.messages.size() >= 3; }, 10000))
        << broker.output().toStdString();
    SpinEvents(500); // a second delivery would come now
    EXPECT_EQ(received.messages,
              QStringList({"ringwatch/t/call a", "ringwatch/t/call b", "ringwatch/t/call c"}));
    EXPECT_TRUE(listener.IsConnected());
    EXPECT_EQ(publisher.Queued(), 0);
}

} // namespace
