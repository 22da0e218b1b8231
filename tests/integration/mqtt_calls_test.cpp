// A running controller (no window) with a real Mosquitto on loopback: the calls it publishes
// with their JSON, the status and Home Assistant's discovery; the calls it hears as a listener,
// once each, whatever road they take; calls that rang while it was away; and what a hostile
// publisher sends.
#include "common/textfile.h"
#include "monitor/store/regstore.h"
#include "testkit/brokermessages.h"
#include "testkit/messagelog.h"
#include "testkit/mosquittobroker.h"
#include "testkit/testca.h"
#include "tests/support/controllerfixture.h"
#include "tests/support/require.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kSite = QStringLiteral("home");
const QString kCallTopic = QStringLiteral("ringwatch/home/call");

QJsonObject JsonOf(const QString& line) {
    return QJsonDocument::fromJson(line.section(u' ', 1).toUtf8()).object();
}

class BrokerCalls : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        REQUIRE_MOSQUITTO();
        QString error;
        ASSERT_TRUE(broker.Start({}, &error)) << error.toStdString();
        RegWriteString("MQTT/Broker", "127.0.0.1");
        RegWriteInteger("MQTT/Port", broker.port());
        RegWriteString("MQTT/Site", kSite);
        RegWriteBool("HistoryFile", true);
        tune = [](RingWatchController::Options& o) {
            o.broker.timing = {.firstRetryMs = 100, .maxRetryMs = 400, .connectTimeoutMs = 3000};
            o.missedQuietMs = 200;
        };
    }
    // Started, and connected to the broker.
    RingWatchController& StartConnected() {
        RingWatchController& c = Start();
        EXPECT_TRUE(WaitUntil([&] { return c.Broker().Client().IsConnected(); }))
            << broker.output().toStdString();
        return c;
    }
    QStringList Log() const { return controller->Calls().History().Lines(); }
    bool Publish(const QByteArray& payload) {
        return PublishMqtt(broker.port(), kCallTopic, payload);
    }

    MosquittoBroker broker;
};

TEST_F(BrokerCalls, PublisherSendsEveryCallStatusAndDiscovery) {
    RegWriteBool("MQTT/Publish", true);
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}));
    MqttSubscriber sub(broker.port(), {"ringwatch/#", "homeassistant/#"});
    QString error;
    ASSERT_TRUE(sub.Start(&error)) << error.toStdString();
    RingWatchController& c = StartConnected();
    EXPECT_EQ(c.Broker().StateText(), "MQTT 接続中 127.0.0.1:" + QString::number(broker.port()));
    EXPECT_TRUE(c.Tray().ToolTip().contains("MQTT 接続中")) << c.Tray().ToolTip().toStdString();

    ASSERT_TRUE(Call("0312345678", "0501234567"));
    ASSERT_TRUE(Call("Anonymous"));
    ASSERT_TRUE(WaitUntil([&] { return sub.Messages().filter(" {\"id\"").size() == 4; }))
        << sub.Messages().join('\n').toStdString();
    const QStringList calls = sub.Messages().filter(kCallTopic + " ");
    ASSERT_EQ(calls.size(), 2);
    const QJsonObject first = JsonOf(calls[0]), second = JsonOf(calls[1]);
    EXPECT_EQ(first["number"].toString(), "0312345678");
    EXPECT_EQ(first["name"].toString(), "山田");
    EXPECT_EQ(first["to"].toString(), "0501234567");
    EXPECT_EQ(first["withheld"].toBool(), false);
    EXPECT_EQ(first["source"].toString(), "test");
    EXPECT_EQ(first["instance"].toString(), CallBroker::ClientId());
    EXPECT_NE(first["id"].toString(), second["id"].toString());
    const QDateTime time = QDateTime::fromString(first["time"].toString(), Qt::ISODate);
    EXPECT_TRUE(time.isValid() && time.timeSpec() != Qt::LocalTime) << "with its offset";
    EXPECT_LT(qAbs(time.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(second["number"].toString(), "");
    EXPECT_EQ(second["withheld"].toBool(), true);
    EXPECT_EQ(sub.Messages().filter("ringwatch/home/last_call ").size(), 2);
    EXPECT_EQ(sub.Messages().filter("ringwatch/home/status ").value(0),
              "ringwatch/home/status {\"registered\":false,\"state\":\"online\"}");
    EXPECT_EQ(sub.Messages().filter(QRegularExpression("^homeassistant/.*/config ")).size(), 3);

    // What is retained is what a screen that comes later reads first.
    MqttSubscriber later(broker.port(), {"ringwatch/home/last_call", "ringwatch/home/status"});
    ASSERT_TRUE(later.Start(&error));
    ASSERT_TRUE(WaitUntil([&] { return later.Messages().size() == 2; }));
    EXPECT_EQ(JsonOf(later.Messages().filter("last_call").value(0))["withheld"].toBool(), true);

    // The end says offline, retained, and goodbye (so the broker keeps the last will).
    c.Quit();
    ASSERT_TRUE(WaitUntil([&] {
        return sub.Messages().contains(
            "ringwatch/home/status {\"registered\":false,\"state\":\"offline\"}");
    }));
    EXPECT_TRUE(WaitUntil([&] {
        return broker.output().contains(CallBroker::ClientId() + " disconnected.");
    })) << broker.output().toStdString();
}

TEST_F(BrokerCalls, ListenerHandlesACallOnceWhateverRoadItTakes) {
    RegWriteBool("MQTT/Listen", true);
    RegWriteInteger("EventMode", 0);
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}));
    RingWatchController& c = StartConnected();
    ASSERT_TRUE(c.Relay().IsListening());

    sample::BrokerCall call;
    ASSERT_TRUE(Publish(call.Json()));
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
    EXPECT_TRUE(Log()[0].endsWith(",0312345678"));
    EXPECT_EQ(lastCall.source, "mqtt");
    EXPECT_EQ(lastCall.origin, "ringwatch-pi");
    c.SettleFiles();
    TextFileContent callFile;
    ASSERT_TRUE(ReadTextFile("data.txt", &callFile));
    EXPECT_EQ(callFile.lines.value(0), "山田") << "its own address book names the caller";

    // The same call again: delivered twice, relayed by the LAN, published by a second
    // registered RingWatch. One call.
    ASSERT_TRUE(Publish(call.Json()));
    UdpPeer lan;
    lan.sendTo(c.options.ports.relay, "0312345678,0501234567");
    sample::BrokerCall fromSecond = call;
    fromSecond.instance = "ringwatch-desk";
    fromSecond.id = "1b0e5c1e-0000-4000-8000-000000000002";
    ASSERT_TRUE(Publish(fromSecond.Json()));
    // A message of this RingWatch's own is no call either.
    sample::BrokerCall own = call;
    own.instance = CallBroker::ClientId();
    own.number = "0399999999";
    own.id = "1b0e5c1e-0000-4000-8000-000000000003";
    ASSERT_TRUE(Publish(own.Json()));
    // A new caller afterwards comes through: everything before it was looked at.
    sample::BrokerCall next = call;
    next.number = "0311112222";
    next.id = "1b0e5c1e-0000-4000-8000-000000000004";
    ASSERT_TRUE(Publish(next.Json()));
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 2; })) << Log().join('\n').toStdString();
    SpinEvents(300);
    EXPECT_EQ(Log().size(), 2) << Log().join('\n').toStdString();
    EXPECT_TRUE(Log()[1].endsWith(",0311112222"));
}

TEST_F(BrokerCalls, CallsThatRangWhileAwayAreLoggedAndSummedUpWithoutActions) {
    RegWriteBool("MQTT/Listen", true);
    RegWriteInteger("EventMode", 1); // a program for each call: none for a missed one
    RegWriteString("RunProgrum", "/usr/bin/true");
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}));
    StartConnected(); // the broker now keeps this listener's calls while it is away
    controller->Quit();
    ASSERT_TRUE(WaitUntil([&] { return !controller->Broker().IsActive(); }));
    controller.reset();

    const QDateTime now = QDateTime::currentDateTime();
    QList<QDateTime> rang;
    for (int i = 0; i < 3; ++i) {
        sample::BrokerCall call;
        call.number = i == 1 ? "0399999999" : "0312345678";
        call.id = QStringLiteral("1b0e5c1e-0000-4000-8000-00000000010%1").arg(i);
        call.time = now.addSecs(-3600 + i * 60);
        rang.append(call.time);
        ASSERT_TRUE(Publish(call.Json()));
    }
    sample::BrokerCall recent;
    recent.number = "0311112222";
    recent.id = "1b0e5c1e-0000-4000-8000-000000000110";
    ASSERT_TRUE(Publish(recent.Json()));

    MessageLog stderrLines;
    StartConnected();
    ASSERT_TRUE(WaitUntil([&] { return messages.size() == 1 && Log().size() == 4; }, 8000))
        << Log().join('\n').toStdString() << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0].section(u'\n', 0, 0), "不在着信 3 件");
    EXPECT_TRUE(messages[0].contains(rang[0].toString("MM/dd HH:mm") + " 0312345678（山田）"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(rang[1].toString("MM/dd HH:mm") + " 0399999999"));
    // Logged with the times they rang; only the recent call is an action.
    EXPECT_EQ(Log()[0], rang[0].toString("yy/MM/dd HH:mm:ss,") + "0312345678");
    EXPECT_EQ(Log()[2], rang[2].toString("yy/MM/dd HH:mm:ss,") + "0312345678");
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(std::get<1>(started[0]), QStringList{"0311112222"});
    EXPECT_EQ(stderrLines.matching("missed call from").size(), 3);
    EXPECT_EQ(stderrLines.matching("3 calls rang while").size(), 1);
}

TEST_F(BrokerCalls, LoggedInListenerRelaysItsOwnCallsNotTheBrokers) {
    RegWriteBool("MQTT/Listen", true);
    RegWriteBool("AutoConnect", true);
    relayPort = FreeUdpPort();
    StartConnected();
    CompleteLogin();
    UdpPeer observer(relayPort); // the relay's listeners on the LAN
    ASSERT_TRUE(observer.bound());
    // Its publisher relays it on its own LAN; relayed here again, an older screen would have
    // it twice.
    ASSERT_TRUE(Publish(sample::BrokerCall().Json()));
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
    EXPECT_EQ(observer.receive(300), "");
    EXPECT_TRUE(Call("0399999999"));
    EXPECT_EQ(observer.receive(), "0399999999,") << "its own calls go out as before";
}

TEST_F(BrokerCalls, CallKeptOnTheTopicIsNoCallOfNow) {
    RegWriteBool("MQTT/Listen", true);
    sample::BrokerCall old;
    QProcess retain;
    retain.start("mosquitto_pub", {"-p", QString::number(broker.port()), "-q", "1", "-r", "-t",
                                   kCallTopic, "-m", QString::fromUtf8(old.Json())});
    ASSERT_TRUE(retain.waitForFinished(10000) && retain.exitCode() == 0);
    StartConnected();
    sample::BrokerCall now;
    now.number = "0311112222";
    now.id = "1b0e5c1e-0000-4000-8000-000000000301";
    ASSERT_TRUE(Publish(now.Json()));
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
    SpinEvents(300);
    EXPECT_EQ(Log(), QStringList{Log().value(0)});
    EXPECT_TRUE(Log()[0].endsWith(",0311112222")) << "the retained one is not handled";
}

TEST_F(BrokerCalls, HostileMessagesAreDroppedOrCleanedAndSaidOncePerKind) {
    RegWriteBool("MQTT/Listen", true);
    RegWriteInteger("EventMode", 1);
    RegWriteString("RunProgrum", "/usr/bin/true");
    MessageLog stderrLines;
    RingWatchController& c = StartConnected();
    const QByteArray time = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "Z";
    auto message = [&](const QByteArray& id, const QByteArray& number) {
        return R"({"id":")" + id + R"(","time":")" + time + R"(","number":")" + number +
               R"(","to":"","instance":"ringwatch-pi"})";
    };
    for (int round = 0; round < 3; ++round) {
        // New ids each round: each kind is said once because it was said, not because the
        // message was known already.
        const QByteArray r = QByteArray::number(round);
        const QByteArray kinds[] = {
            QByteArray(5000, '{'),
            "not json",
            "[1,2]",
            R"({"id":7,"time":"2026-01-01T00:00:00Z","number":"1","to":"","instance":"x"})",
            // An option to the program.
            message("h1-" + r, "-rf"),
            // A number that would turn around on the screen (U+202E): cleaned.
            message("h2-" + r, "03\xe2\x80\xae"
                               "1234"),
            // A bell and a line separator, as JSON escapes: cleaned.
            message("h3-" + r, "0312\\u0007\\u2028345678"),
        };
        for (const QByteArray& payload : kinds)
            ASSERT_TRUE(Publish(payload));
    }
    sample::BrokerCall call;
    call.number = "0300000001";
    ASSERT_TRUE(Publish(call.Json())); // a real call after them
    // Each cleaned number rang three times (three ids) within seconds by one road: three calls
    // each.
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 7; }))
        << Log().join('\n').toStdString() << stderrLines.messages().join('\n').toStdString();
    SpinEvents(200);
    EXPECT_EQ(Log().size(), 7);
    EXPECT_TRUE(Log()[0].endsWith(",031234")) << Log()[0].toStdString();
    EXPECT_TRUE(Log()[1].endsWith(",0312345678")) << Log()[1].toStdString();
    // What reached the program: only numbers.
    ASSERT_EQ(started.size(), 7u);
    EXPECT_EQ(std::get<1>(started[0]), QStringList{"031234"});
    EXPECT_EQ(std::get<1>(started[1]), QStringList{"0312345678"});
    for (const char* kind : {"larger than 4 KiB", "not a JSON object", "of the wrong type",
                             "not a telephone number", "were removed from a number"})
        EXPECT_EQ(stderrLines.matching(kind).size(), 1) << kind;
    EXPECT_TRUE(c.Broker().Client().IsConnected());
}

TEST_F(BrokerCalls, FloodOfTenThousandMessagesIsHandledOrCounted) {
    RegWriteBool("MQTT/Listen", true);
    RegWriteInteger("EventMode", 1); // a program (recorded): the flood is about the broker's road
    RegWriteString("RunProgrum", "/usr/bin/true");
    MessageLog stderrLines;
    RingWatchController& c = StartConnected();
    int handled = 0;
    QObject::connect(&c.Calls(), &CallPipeline::callHandled, [&handled] { ++handled; });
    QByteArray lines;
    for (int i = 0; i < 10000; ++i) {
        sample::BrokerCall call;
        call.number = QStringLiteral("090%1").arg(i, 8, 10, QChar(u'0'));
        call.id = QStringLiteral("flood-%1").arg(i);
        lines += call.Json() + '\n';
    }
    QProcess pub;
    pub.start("mosquitto_pub",
              {"-p", QString::number(broker.port()), "-q", "1", "-t", kCallTopic, "-l"});
    ASSERT_TRUE(pub.waitForStarted());
    pub.write(lines);
    pub.closeWriteChannel();
    ASSERT_TRUE(pub.waitForFinished(60000));
    // Handled as calls, or counted as dropped (said once): nothing else, and no end.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return handled == 10000 ||
                   !stderrLines.matching("come faster than calls are handled").isEmpty();
        },
        60000))
        << handled;
    SpinEvents(1000);
    EXPECT_TRUE(c.Broker().Client().IsConnected());
    EXPECT_GT(handled, 0);
    EXPECT_LE(stderrLines.matching("come faster than calls are handled").size(), 1);
}

} // namespace

namespace {

// A broker that will not have this RingWatch: said once, as a warning, and tried again at
// growing pauses without another word.
class RefusingBroker : public ControllerFixture {};

TEST_F(RefusingBroker, WrongPasswordOrUntrustedCertificateIsSaidOnceAndRetried) {
    REQUIRE_MOSQUITTO();
    QTemporaryDir caDir;
    TestCa ca;
    QString error;
    ASSERT_TRUE(MakeTestCa(caDir.path(), &ca, &error)) << error.toStdString();
    struct Case {
        const char* what;
        bool tls;
        const char* said;
    };
    for (const Case& c : {Case{"a wrong password", false, "拒否"},
                          Case{"a certificate of an unknown authority", true, "証明書"}}) {
        SCOPED_TRACE(c.what);
        MosquittoBroker broker;
        MosquittoBroker::Options options;
        options.users = {{"pi", "pi-secret", {"#"}, {"#"}}};
        if (c.tls) {
            options.certFile = ca.certFile;
            options.keyFile = ca.keyFile;
        }
        ASSERT_TRUE(broker.Start(options, &error)) << error.toStdString();
        RegWriteString("MQTT/Broker", "127.0.0.1");
        RegWriteInteger("MQTT/Port", broker.port());
        RegWriteBool("MQTT/TLS", c.tls);
        RegWriteString("MQTT/User", "pi");
        RegWriteString("MQTT/Password", c.tls ? "pi-secret" : "wrong");
        RegWriteBool("MQTT/Publish", true);
        tune = [](RingWatchController::Options& o) {
            o.broker.timing = {.firstRetryMs = 50, .maxRetryMs = 100, .connectTimeoutMs = 3000};
        };
        warnings.clear();
        MessageLog stderrLines;
        RingWatchController& c2 = Start();
        int attempts = 0;
        QObject::connect(&c2.Broker().Client(), &MqttClient::stateChanged,
                         [&attempts](const MqttLinkState& s) {
                             attempts += s.phase == MqttLinkState::Phase::Retrying;
                         });
        ASSERT_TRUE(WaitUntil([&] { return attempts >= 5; }, 10000));
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].contains(c.said)) << warnings[0].toStdString();
        EXPECT_EQ(stderrLines.matching("MQTT: not connected").size(), 1)
            << stderrLines.matching("MQTT").join('\n').toStdString();
        EXPECT_EQ(c2.Broker().StateText(), "MQTT 未接続 — 再試行中");
        controller.reset();
    }
}

} // namespace
