// Calls on every screen, as a household sets it up: the test's own network namespace plays the
// router's segment (a bridge, Kamailio as the router, Mosquitto with TLS, a password file and an
// ACL), and two more namespaces hold one RingWatch-headless each, in profiles of their own. The
// registered one publishes a call it gets through Kamailio; the other, with no extension of its
// own, hears it from the broker and from the LAN relay, and handles it once. Killed and started
// again, it gets the calls that rang while it was away as missed calls.
#include "testkit/brokermessages.h"
#include "testkit/kamailio.h"
#include "testkit/mosquittobroker.h"
#include "testkit/namespacedringwatch.h"
#include "testkit/netns.h"
#include "testkit/sipmessages.h"
#include "testkit/testca.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"
#include "tests/support/require.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kRouter = QStringLiteral("192.0.2.1");

QJsonObject JsonOf(const QString& line) {
    return QJsonDocument::fromJson(line.section(u' ', 1).toUtf8()).object();
}

QJsonObject Fixture(const QString& name) {
    QFile file(QStringLiteral(RINGWATCH_FIXTURES "/mqtt/") + name);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// A screen on the segment: a host of its own with a RingWatch-headless in it.
using Screen = NamespacedRingWatch;

class CallsOnEveryScreen : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_KAMAILIO();
        REQUIRE_MOSQUITTO();
        const std::string why =
            EnterTestNetwork({{.name = "rwbr0", .addresses = {kRouter + "/24"}, .bridge = true}});
        if (!why.empty())
            GTEST_SKIP() << why;
        const QString tag = QString::number(QCoreApplication::applicationPid());
        publisher = std::make_unique<Screen>("rwP" + tag, "192.0.2.11");
        listener = std::make_unique<Screen>("rwL" + tag, "192.0.2.12");
        QString error;
        ASSERT_TRUE(publisher->Join("rwbr0", &error)) << error.toStdString();
        ASSERT_TRUE(listener->Join("rwbr0", &error)) << error.toStdString();
        ASSERT_TRUE(registrar.Start(5060, "ringwatch.test", "pw-mqtt", &error, kRouter))
            << error.toStdString();
        ASSERT_TRUE(MakeTestCa(caDir.path(), &ca, &error, {"IP:" + kRouter}))
            << error.toStdString();
        // The publisher writes its site, the screens only read it.
        ASSERT_TRUE(broker.Start(
            {.users = {{"pi", "pi-secret", {}, {"ringwatch/home/#", "homeassistant/#"}},
                       {"screen", "screen-secret", {"ringwatch/home/#"}, {}},
                       {"observer", "observer-secret", {"ringwatch/#", "homeassistant/#"}, {}}},
             .certFile = ca.certFile,
             .keyFile = ca.keyFile,
             .addresses = {kRouter}},
            &error))
            << error.toStdString();
    }

    // The profile of a screen: the router, the call log, the broker as the given user.
    void Prepare(Screen& screen, const QString& user, const QString& password) {
        RingWatchProcess& r = screen.ringwatch();
        r.SetSetting("Domain", kRouter);
        r.SetSetting("HistoryFile", 1);
        r.SetSetting("MQTT/Broker", kRouter);
        r.SetSetting("MQTT/Port", broker.port());
        r.SetSetting("MQTT/TLS", 1);
        r.SetSetting("MQTT/CaFile", ca.caFile);
        r.SetSetting("MQTT/User", user);
        r.SetSetting("MQTT/Password", password); // clear text, as a user writes it by hand
        r.SetSetting("MQTT/Site", "home");
    }

    MqttLogin As(const QString& user, const QString& password) const {
        return {.host = kRouter, .user = user, .password = password, .caFile = ca.caFile};
    }

    void Ring(const QByteArray& callId) {
        // Made inside the test network: a socket made before would stay outside it.
        if (!caller)
            caller = std::make_unique<UdpPeer>();
        caller->sendTo(QHostAddress(kRouter), 5060,
                       sample::CallerInvite(5060, caller->port(),
                                            "\"0312345678\" <sip:0312345678@192.0.2.1>", callId,
                                            kRouter));
    }

    QTemporaryDir caDir;
    TestCa ca;
    KamailioRegistrar registrar;
    MosquittoBroker broker;
    std::unique_ptr<Screen> publisher, listener;
    std::unique_ptr<UdpPeer> caller; // on the router's host
};

TEST_F(CallsOnEveryScreen, OneRegisteredRingWatchServesAnother) {
    MqttSubscriber observer(broker.port(), {"ringwatch/#", "homeassistant/#"});
    observer.host = kRouter;
    observer.user = "observer";
    observer.password = "observer-secret";
    observer.caFile = ca.caFile;
    QString error;
    ASSERT_TRUE(observer.Start(&error)) << error.toStdString();

    Prepare(*listener, "screen", "screen-secret");
    listener->ringwatch().SetSetting("MQTT/Listen", 1);
    ASSERT_TRUE(QFile(listener->File("address.lst")).open(QIODevice::WriteOnly));
    QFile book(listener->File("address.lst"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly) && book.write("0312345678,山田\r\n") > 0);
    book.close();
    Prepare(*publisher, "pi", "pi-secret");
    publisher->ringwatch().SetSetting("MQTT/Publish", 1);
    publisher->ringwatch().SetSetting("Password", "pw-mqtt");
    publisher->ringwatch().SetSetting("AutoConnect", 1);

    RingWatchProcess& screen = listener->ringwatch();
    RingWatchProcess& pi = publisher->ringwatch();
    ASSERT_TRUE(screen.Start({"--headless"}));
    ASSERT_TRUE(pi.Start({"--headless"}));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return pi.output().contains("logged in to 192.0.2.1") &&
                   pi.output().contains("MQTT: connected") &&
                   screen.output().contains("MQTT: connected");
        },
        15000))
        << "publisher: " << pi.output().toStdString()
        << "\nlistener: " << screen.output().toStdString()
        << "\nbroker: " << broker.output().toStdString();

    Ring("mqtt1");
    ASSERT_TRUE(WaitUntil([&] { return screen.history().size() == 1; }, 10000))
        << "publisher: " << pi.output().toStdString()
        << "\nlistener: " << screen.output().toStdString()
        << "\nregistrar: " << registrar.output().toStdString();
    EXPECT_TRUE(screen.history()[0].endsWith(",0312345678"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(listener->File("data.txt")); }));
    QFile callFile(listener->File("data.txt"));
    ASSERT_TRUE(callFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(callFile.readAll(), "山田\r\n1\r\n") << "its own address book, its own call file";
    // The relay's datagram of the same call and the offer's repeats: still one call.
    SpinEvents(1500);
    EXPECT_EQ(screen.history().size(), 1) << screen.output().toStdString();
    EXPECT_TRUE(screen.output().contains("was handled a moment ago"))
        << "both roads reached it: " << screen.output().toStdString();
    EXPECT_EQ(pi.history().size(), 1);

    // What the broker carried, as any other client reads it.
    const QStringList seen = observer.Messages();
    const QStringList calls = seen.filter("ringwatch/home/call ");
    ASSERT_EQ(calls.size(), 1) << seen.join('\n').toStdString();
    const QJsonObject call = JsonOf(calls[0]);
    EXPECT_EQ(call.keys(), QStringList({"id", "instance", "name", "number", "source", "time", "to",
                                        "withheld"}));
    EXPECT_EQ(call["number"].toString(), "0312345678");
    EXPECT_EQ(call["source"].toString(), "sip");
    EXPECT_FALSE(call["withheld"].toBool());
    const QJsonObject status = JsonOf(seen.filter("ringwatch/home/status ").last());
    EXPECT_EQ(status["state"].toString(), "online");
    EXPECT_TRUE(status["registered"].toBool());
    EXPECT_EQ(status["router"].toString(), kRouter);
    for (const char* entity : {"event", "sensor", "binary_sensor"}) {
        const QStringList config = seen.filter(QStringLiteral("homeassistant/%1/").arg(entity));
        ASSERT_EQ(config.size(), 1) << entity;
        QJsonObject announced = JsonOf(config[0]);
        QJsonObject expected = Fixture(QStringLiteral("discovery-%1.json").arg(entity));
        ASSERT_FALSE(expected.isEmpty()) << entity;
        // The version is the program's own; the rest is the documented format.
        QJsonObject device = announced["device"].toObject();
        device.remove("sw_version");
        announced["device"] = device;
        QJsonObject expectedDevice = expected["device"].toObject();
        expectedDevice.remove("sw_version");
        expected["device"] = expectedDevice;
        EXPECT_EQ(announced, expected) << entity;
    }

    // The broker away for a while: a call meanwhile reaches the listener at once by the relay;
    // the broker's copy, queued by the publisher, comes late and is the same call. Both sides
    // come back by themselves.
    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return pi.output().contains("MQTT: not connected"); }, 5000));
    Ring("mqtt2");
    ASSERT_TRUE(WaitUntil([&] { return screen.history().size() == 2; }, 10000))
        << screen.output().toStdString();
    SpinEvents(3000);
    ASSERT_TRUE(broker.Start(&error)) << error.toStdString();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return pi.output().count("MQTT: connected") == 2 &&
                   screen.output().count("MQTT: connected") == 2 &&
                   observer.Messages().filter("ringwatch/home/call ").size() == 2;
        },
        20000))
        << "publisher: " << pi.output().toStdString()
        << "\nlistener: " << screen.output().toStdString();
    SpinEvents(1000);
    EXPECT_EQ(screen.history().size(), 2) << screen.output().toStdString();
    EXPECT_EQ(screen.output().count("was handled a moment ago"), 2)
        << "the late copy was recognised: " << screen.output().toStdString();
}

TEST_F(CallsOnEveryScreen, ListenerAwayGetsItsMissedCallsOnceWithoutActions) {
    Prepare(*listener, "screen", "screen-secret");
    listener->ringwatch().SetSetting("MQTT/Listen", 1);
    RingWatchProcess& screen = listener->ringwatch();
    ASSERT_TRUE(screen.Start({"--headless"}));
    ASSERT_TRUE(WaitUntil([&] { return screen.output().contains("MQTT: connected"); }, 15000))
        << screen.output().toStdString();
    screen.Signal(SIGKILL); // the broker keeps its calls from now on
    ASSERT_TRUE(screen.WaitForExit());

    // Three calls that rang an hour ago (published then by a RingWatch on the router's box), and
    // one a moment ago.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 4; ++i) {
        sample::BrokerCall call;
        call.number = QStringLiteral("031234567%1").arg(i);
        call.id = QStringLiteral("1b0e5c1e-0000-4000-8000-00000000020%1").arg(i);
        call.time = i < 3 ? now.addSecs(-3600 + i * 120) : now;
        ASSERT_TRUE(
            PublishMqtt(As("pi", "pi-secret"), broker.port(), "ringwatch/home/call", call.Json()));
    }

    QProcess again;
    ASSERT_TRUE(screen.Start(again, {"--headless"}));
    ASSERT_TRUE(WaitUntil([&] { return screen.history().size() == 4; }, 15000))
        << QString::fromLocal8Bit(again.readAll()).toStdString();
    SpinEvents(1500); // a second delivery would come now
    const QString said = QString::fromLocal8Bit(again.readAll());
    const QStringList log = screen.history();
    ASSERT_EQ(log.size(), 4) << said.toStdString();
    EXPECT_EQ(log[0], now.addSecs(-3600).toString("yy/MM/dd HH:mm:ss,") + "0312345670")
        << "logged with the time it rang";
    EXPECT_EQ(said.count("missed call from"), 3) << said.toStdString();
    EXPECT_EQ(said.count("3 calls rang while this RingWatch was away"), 1);
    // Only the recent call ran the action: one call file, counted once.
    QFile callFile(listener->File("data.txt"));
    ASSERT_TRUE(callFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(callFile.readAll(), "0312345673\r\n1\r\n");
    again.terminate();
    again.waitForFinished(10000);
}

} // namespace
