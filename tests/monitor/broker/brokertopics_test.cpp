// The topics of a site and what RingWatch announces on them: its status and Home Assistant's
// discovery messages, whose format is pinned by the files in fixtures/mqtt.
#include "monitor/broker/brokertopics.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Uses EXPECT, since gtest's ASSERT macros work only in functions returning void. Faulty JSON
// marks the test as failed and gives an empty object, so the caller's comparison still runs.
QJsonObject Object(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    EXPECT_TRUE(document.isObject()) << json.constData();
    return document.object();
}

QJsonObject Fixture(const QString& name) {
    // RINGWATCH_FIXTURES has to be a string literal, because it is joined to the text beside it at
    // compile time.
    QFile file(QStringLiteral(RINGWATCH_FIXTURES "/mqtt/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return Object(file.readAll());
}

TEST(BrokerTopics, AllUnderTheSite) {
    // The site goes into the topics unchanged, hyphens included.
    const BrokerTopics topics("192-168-1-1-3");
    EXPECT_EQ(topics.site, "192-168-1-1-3");
    EXPECT_EQ(topics.call, "ringwatch/192-168-1-1-3/call");
    EXPECT_EQ(topics.lastCall, "ringwatch/192-168-1-1-3/last_call");
    EXPECT_EQ(topics.status, "ringwatch/192-168-1-1-3/status");
}

TEST(BrokerTopics, StatusSaysOnlyWhatIsKnown) {
    // State and registered are written in each case, with offline and false as defaults. Router
    // and extension are left out when empty, so a subscriber can tell unknown from known.
    const struct {
        BrokerStatus status;
        QJsonObject json;
    } cases[] = {
        {{}, {{"state", "offline"}, {"registered", false}}},
        {{.online = true}, {{"state", "online"}, {"registered", false}}},
        {{.online = true, .registered = true, .router = "192.168.1.1", .extension = "3"},
         {{"state", "online"},
          {"registered", true},
          {"router", "192.168.1.1"},
          {"extension", "3"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Object(BrokerStatusJson(c.status)), c.json)
            << BrokerStatusJson(c.status).constData();
}

TEST(BrokerTopics, HomeAssistantDiscoveryAsDocumented) {
    const QList<DiscoveryMessage> messages = HomeAssistantDiscovery(BrokerTopics("home"), "1.2.3");
    const struct {
        const char* topic;
        const char* fixture;
    } expected[] = {
        {"homeassistant/event/ringwatch_home/incoming_call/config", "discovery-event.json"},
        {"homeassistant/sensor/ringwatch_home/last_caller/config", "discovery-sensor.json"},
        {"homeassistant/binary_sensor/ringwatch_home/registered/config",
         "discovery-binary_sensor.json"},
    };
    // Stops the test on a different count, because the loop uses the same index for both lists.
    // The order event, sensor, binary_sensor is thereby fixed as well.
    ASSERT_EQ(messages.size(), std::size(expected));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].topic, expected[i].topic);
        EXPECT_EQ(Object(messages[i].payload), Fixture(expected[i].fixture))
            << messages[i].payload.constData();
    }
}

// The device and its availability follow the site it is given.
TEST(BrokerTopics, DiscoveryFollowsTheSite) {
    const BrokerTopics topics("192-168-1-1-3");
    const QList<DiscoveryMessage> messages = HomeAssistantDiscovery(topics, "2.0");
    ASSERT_EQ(messages.size(), 3);
    for (const DiscoveryMessage& message : messages) {
        EXPECT_TRUE(message.topic.startsWith("homeassistant/")) << message.topic.toStdString();
        // The site is part of the topic, so two sites on one broker do not overwrite each other's
        // entities.
        EXPECT_TRUE(message.topic.contains("/ringwatch_192-168-1-1-3/"))
            << message.topic.toStdString();
        const QJsonObject object = Object(message.payload);
        EXPECT_EQ(object["device"]["name"].toString(), "RingWatch 192-168-1-1-3");
        EXPECT_EQ(object["device"]["sw_version"].toString(), "2.0");
        // All three entities take their availability from the status topic, so one offline status
        // makes them all unavailable in Home Assistant.
        EXPECT_EQ(object["availability_topic"].toString(), topics.status);
    }
    // Index 0 is the event entity. It listens on the call topic, not on lastCall, and
    // incoming_call is the one event type it declares.
    EXPECT_EQ(Object(messages[0].payload)["event_types"].toArray(), QJsonArray{"incoming_call"});
    EXPECT_EQ(Object(messages[0].payload)["state_topic"].toString(), topics.call);
}

TEST(BrokerTopics, RemovalEmptiesTheSameTopics) {
    const BrokerTopics topics("home");
    const QList<DiscoveryMessage> discovery = HomeAssistantDiscovery(topics, "1.2.3");
    // Removal needs no version, as the topics depend on the site alone. Home Assistant removes an
    // entity when its discovery topic receives an empty payload.
    const QList<DiscoveryMessage> removal = HomeAssistantRemoval(topics);
    ASSERT_EQ(removal.size(), discovery.size());
    for (qsizetype i = 0; i < removal.size(); ++i) {
        // A topic that differed in one character would leave the old entity in place, so both
        // lists are compared pair by pair.
        EXPECT_EQ(removal[i].topic, discovery[i].topic);
        EXPECT_TRUE(removal[i].payload.isEmpty()) << removal[i].topic.toStdString();
    }
}

} // namespace
