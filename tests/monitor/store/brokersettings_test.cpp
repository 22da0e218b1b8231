// The broker's settings: [MQTT] in the settings file, the address and site made of them, and
// what the window refuses.
#include "monitor/store/brokersettings.h"
#include "testkit/rawsettings.h"
#include "testkit/tempprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// Load does more than read: it writes missing keys back with their defaults, so a call can change
// the settings file. Tests that look at the raw file afterwards depend on this.
BrokerSettings Loaded() {
    BrokerSettings settings;
    settings.Load();
    return settings;
}

// The settings file as a user would edit it.
void WriteByHand(const QByteArray& text) {
    // Opening a file for writing does not create its directory, which may not exist yet in a new
    // profile. WriteOnly then replaces the whole file, so the text given is all that Load finds.
    QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath());
    QFile file(SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray FileText() {
    QFile file(SettingsFilePath());
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(BrokerSettingsFile, DefaultsWrittenUnderMqtt) {
    TempProfile profile;
    const BrokerSettings settings = Loaded();
    EXPECT_EQ(settings, BrokerSettings{});
    EXPECT_TRUE(settings.broker.isEmpty()) << "no broker unless one is set";
    EXPECT_EQ(settings.port, 1883);
    EXPECT_FALSE(settings.publish);
    EXPECT_FALSE(settings.listen);
    EXPECT_TRUE(settings.homeAssistant);

    QSettings raw(SettingsFilePath(), QSettings::IniFormat);
    // Sorted so that the order in which QSettings lists the keys does not matter. The comparison
    // is exact: a new setting has to be added to the list below, in its sorted place.
    QStringList names = raw.allKeys();
    names.sort();
    EXPECT_EQ(names, (QStringList{"MQTT/Broker", "MQTT/CaFile", "MQTT/HomeAssistant", "MQTT/Listen",
                                  "MQTT/Password", "MQTT/Port", "MQTT/Publish", "MQTT/Site",
                                  "MQTT/TLS", "MQTT/User"}));
    EXPECT_TRUE(FileText().contains("[MQTT]"));
    EXPECT_EQ(RawValue("MQTT/Port").toString(), "1883");
    // Switches are stored as 1, not as the word true.
    EXPECT_EQ(RawValue("MQTT/HomeAssistant").toString(), "1");
    // QSettings marks byte arrays in an INI file, so the type survives reading back; a password in
    // plain text would come back as a string.
    EXPECT_EQ(RawValue("MQTT/Password").typeId(), QMetaType::QByteArray) << "stored protected";
}

// The default port depends on TLS, but only while the file names no port. The port found this way
// is written back, so the file holds an explicit one from then on.
TEST(BrokerSettingsFile, TlsWithoutPortMeans8883) {
    TempProfile profile;
    WriteByHand("[MQTT]\nBroker=broker.lan\nTLS=1\n");
    const BrokerSettings settings = Loaded();
    EXPECT_EQ(settings.broker, "broker.lan");
    EXPECT_TRUE(settings.tls);
    EXPECT_EQ(settings.port, 8883);
    EXPECT_EQ(RawValue("MQTT/Port").toString(), "8883");
}

TEST(BrokerSettingsFile, ClearPasswordIsProtectedAtSave) {
    TempProfile profile;
    WriteByHand("[MQTT]\nBroker=broker.lan\nUser=ringwatch\nPassword=mqtt-clear-secret\n");
    BrokerSettings settings = Loaded();
    EXPECT_EQ(settings.password, "mqtt-clear-secret");

    ASSERT_TRUE(RegWriteAll(settings.Values()));
    // Searches the raw text of the whole file, so a clear copy left under any other key would be
    // found as well.
    EXPECT_FALSE(FileText().contains("mqtt-clear-secret")) << "a password is in the clear";
    EXPECT_EQ(RawValue("MQTT/Password").typeId(), QMetaType::QByteArray);
    // Loading again must give the same password as before, so the protected form has to be
    // reversible.
    EXPECT_EQ(Loaded(), settings);
}

TEST(BrokerAddressOf, SchemeHostAndPort) {
    const struct {
        const char* broker;
        qint32 port;
        bool tls;
        BrokerAddress address;
    } cases[] = {
        {"host", 1883, false, {"host", 1883, false}},
        {"host", 1999, true, {"host", 1999, true}}, // a plain host: the settings' port and TLS
        {"mqtt://h:1999", 1883, false, {"h", 1999, false}},
        {"mqtt://h", 8883, true, {"h", 1883, false}}, // the scheme says it: no TLS
        {"mqtts://h", 1883, false, {"h", 8883, true}},
        {"mqtts://h:9883", 1883, false, {"h", 9883, true}},
    };
    for (const auto& c : cases) {
        BrokerSettings settings;
        settings.broker = c.broker;
        settings.port = c.port;
        settings.tls = c.tls;
        const BrokerAddress address = ResolveBrokerAddress(settings);
        EXPECT_EQ(address.host, c.address.host) << c.broker;
        EXPECT_EQ(address.port, c.address.port) << c.broker;
        EXPECT_EQ(address.tls, c.address.tls) << c.broker;
    }
}

// Router and extension are trimmed and joined with a dash, and each run of characters not allowed
// becomes one dash. In "my home/#+" the blank gives one and the three signs after "home" give one
// more, hence "my-home-". The signs / # + have a meaning of their own in MQTT topics, so they must
// not reach one through the site.
TEST(BrokerSiteOf, SetOrMadeOfRouterAndExtension) {
    const struct {
        const char* site;
        const char* router;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"home", "192.168.1.1", "3", "home"},
        {"", "192.168.1.1", "3", "192-168-1-1-3"},
        {"", " 192.168.1.1 ", " 3 ", "192-168-1-1-3"},
        {"my home/#+", "192.168.1.1", "3", "my-home-"},
        {"", "fe80::1%eth0", "12", "fe80-1-eth0-12"},
    };
    for (const auto& c : cases) {
        BrokerSettings settings;
        settings.site = c.site;
        EXPECT_EQ(BrokerSite(settings, c.router, c.extension), c.expected) << c.site;
    }
}

// An empty broker is accepted as long as neither publishing nor listening is on. Ports must lie
// between 1 and 65535, so 0 and 70000 are both refused.
TEST(BrokerSettingsCheck, WhatIsRefused) {
    const struct {
        const char* what;
        const char* broker;
        qint32 port;
        const char* site;
        bool publish, listen;
        // Only a fragment is compared, so the wording around it may change; the fragment still
        // tells which check refused the input.
        const char* says; // a part of the message; empty: no message
    } cases[] = {
        {"nothing on", "", 1883, "", false, false, ""},
        {"a host and a site", "broker.lan", 1883, "home_2", true, true, ""},
        {"an address", "mqtts://192.168.1.10:8883", 1883, "", true, false, ""},
        {"empty broker, publishing", "", 1883, "", true, false, "入力"},
        {"empty broker, listening", "", 1883, "", false, true, "入力"},
        {"another scheme", "http://broker.lan", 1883, "", true, false, "mqtt://"},
        {"a host with a blank", "broker lan", 1883, "", true, false, "正しくありません"},
        {"a host with a slash", "broker.lan/x", 1883, "", true, false, "正しくありません"},
        {"no host", "mqtt://", 1883, "", true, false, "正しくありません"},
        {"port 0", "broker.lan", 0, "", true, false, "ポート"},
        {"port 70000", "broker.lan", 70000, "", true, false, "ポート"},
        {"a site with /", "broker.lan", 1883, "home/2", true, false, "サイト"},
        {"a site with #", "broker.lan", 1883, "home#", true, false, "サイト"},
    };
    for (const auto& c : cases) {
        BrokerSettings settings;
        settings.broker = c.broker;
        settings.port = c.port;
        settings.site = c.site;
        settings.publish = c.publish;
        settings.listen = c.listen;
        const QString problem = BrokerSettingsProblem(settings);
        // The empty case needs its own branch: every string contains the empty string, so the
        // check below would pass even if a problem were reported.
        if (*c.says == '\0')
            EXPECT_TRUE(problem.isEmpty()) << c.what << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says)))
                << c.what << ": " << problem.toStdString();
    }
}

} // namespace
