#pragma once

#include "monitor/app/brokercalls.h"
#include "monitor/app/registrationstate.h"
#include "monitor/broker/brokertopics.h"
#include "monitor/broker/mqttclient.h"
#include "monitor/calls/callsource.h"
#include "monitor/store/brokersettings.h"

#include <memory>
#include <optional>

class Notices;

// Calls on every screen, through an MQTT broker. Publishing, every call this program handled
// goes out after its call file (ringwatch/<site>/call, the last one retained), with the
// status (online or offline, and the registration; retained, the last will offline) and Home
// Assistant's discovery. Listening (受信のみ), the calls of the other RingWatch come in as
// calls of this program's own, those that rang while it was away as missed calls. A broker
// that is away or slow never holds a call up: what goes out waits in a bounded queue.
class CallBroker : public CallSource, public CallSink {
    Q_OBJECT
public:
    static constexpr char kSource[] = "mqtt";
    struct Options {
        MqttTiming timing;
        int missedAfterMs = 60000;
        int stopWaitMs = 2000; // at the end, for what is queued and the goodbye
    };
    Options options;

    explicit CallBroker(Notices& notices, QObject* parent = nullptr);

    // Connects with the settings (nothing when no broker is set, or neither publishing nor
    // listening); a connection of earlier settings ends first. The router and the extension
    // make the site when the settings set none.
    void Start(const BrokerSettings& settings, const QString& router, const QString& extension,
               const QString& version);
    // Offline said (retained), what is queued sent, then the goodbye.
    void Stop();

    void SetRegistration(const RegistrationState& state);
    void CallHandled(const CallEvent& call) override;
    // Home Assistant forgets the device, and the last call goes (the settings were discarded).
    void RemoveDiscovery();

    bool IsActive() const { return client_.IsStarted(); }
    const MqttLinkState& State() const { return client_.State(); }
    const MqttClient& Client() const { return client_; }
    QString Site() const { return topics_ ? topics_->site : QString(); }
    // "MQTT 接続中 ..."; empty when no broker is used.
    QString StateText() const;
    // This RingWatch on the broker: one per machine, user and settings file.
    static QString ClientId();

signals:
    void stateTextChanged(const QString& text);

private:
    void OnState(const MqttLinkState& state);
    void OnMessage(const QString& topic, const QByteArray& payload, bool retained);
    void PublishStatus();
    void PublishAll(const QList<DiscoveryMessage>& messages);

    Notices& notices_;
    BrokerSettings settings_;
    std::optional<BrokerTopics> topics_;
    QString address_; // host:port, as said
    QString clientId_;
    QString version_;
    BrokerStatus status_;
    MqttLinkState said_; // the state last said
    std::unique_ptr<BrokerCallReader> reader_;
    MqttClient client_{kMaxCallMessageBytes};
};
