#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct mosquitto;

// Where a broker is reached and how this client appears there.
struct MqttEndpoint {
    QString host{};
    int port = 1883;
    bool tls = false;
    QString caFile{}; // empty with TLS: the system's certificate authorities
    QString user{}, password{};
    QString clientId{};
    // The broker keeps the subscriptions and the QoS 1 messages for them while this client is
    // away (a listener that sleeps gets them when it comes back).
    bool persistentSession = false;
    int keepAliveSeconds = 60;
    QString willTopic{}; // retained, QoS 1, sent by the broker when this client vanishes
    QByteArray willPayload{};
    QStringList subscriptions{}; // QoS 1, made again at every connection
};

// Gives a new client the endpoint's log-in, last will and TLS (the broker's name checked against
// its certificate); false (and why) when the library will not take them.
bool ConfigureEndpoint(mosquitto* client, const MqttEndpoint& endpoint, QString* problem);

// The library's result in words; a system error in the system's.
QString MqttErrorText(int rc);
