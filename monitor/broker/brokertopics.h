#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The topics of one site: ringwatch/<site>/call (every call, QoS 1), .../last_call (the last
// one, retained) and .../status (retained: online or offline, with the registration).
struct BrokerTopics {
    explicit BrokerTopics(const QString& site);
    QString site, call, lastCall, status;
};

// What the status topic says of a publisher.
struct BrokerStatus {
    bool online = false;
    bool registered = false;
    QString router{}, extension{};
};
QByteArray BrokerStatusJson(const BrokerStatus& status);

// One retained message of Home Assistant's MQTT discovery.
struct DiscoveryMessage {
    QString topic;
    QByteArray payload; // empty: removes what the topic announced
};

// A device "RingWatch <site>" with an event entity (event type incoming_call, the number and
// name as attributes), a last-caller sensor and a registered binary sensor, all available
// while the status topic says online. Under the prefix "homeassistant".
QList<DiscoveryMessage> HomeAssistantDiscovery(const BrokerTopics& topics, const QString& version);
// The same topics with empty payloads: Home Assistant forgets the device.
QList<DiscoveryMessage> HomeAssistantRemoval(const BrokerTopics& topics);
