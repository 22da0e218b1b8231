#pragma once

#include "monitor/store/regstore.h"

#include <QList>
#include <QString>

// The MQTT broker that carries calls to and from other screens ([MQTT] in the settings file).
// Empty Broker: no broker is used.
struct BrokerSettings {
    static constexpr qint32 kPlainPort = 1883;
    static constexpr qint32 kTlsPort = 8883;

    QString broker;           // host name or address; "mqtt://" or "mqtts://host:port" too
    qint32 port = kPlainPort; // 8883 is the default with TLS
    bool tls = false;
    QString caFile;            // empty: the system's certificate authorities
    QString user, password;    // the password stored protected
    QString site;              // empty: derived from the router and the extension
    bool publish = false;      // every call goes to the broker
    bool listen = false;       // calls from the broker are handled as this RingWatch's own
    bool homeAssistant = true; // Home Assistant's discovery messages, when publishing

    // Reads [MQTT] (missing values are written with their defaults, as every setting is).
    void Load();
    // The values a save writes, the password protected.
    QList<RegValue> Values() const;

    bool operator==(const BrokerSettings&) const = default;
};

// Where the broker is reached, with a "mqtt://" or "mqtts://" address taken apart.
struct BrokerAddress {
    QString host;
    int port = BrokerSettings::kPlainPort;
    bool tls = false;
};
BrokerAddress ResolveBrokerAddress(const BrokerSettings& settings);

// The site of the topics: the one set, else one made of the router's address and the
// extension ("192-168-1-1-3"), only letters, digits, "-" and "_".
QString BrokerSite(const BrokerSettings& settings, const QString& router, const QString& extension);

// What is wrong with the settings as typed, in Japanese; empty when nothing is.
QString BrokerSettingsProblem(const BrokerSettings& settings);
