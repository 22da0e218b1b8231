#pragma once

#include "monitor/broker/mqttlinkstate.h"
#include "monitor/broker/mqttsession.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

// An MQTT connection as the program's main thread sees it: what is published waits in a
// bounded queue while the broker is away and goes out in order once it is back (QoS 1, a few
// at a time in flight); what arrives comes as signals on this object's thread, a bounded number
// waiting at a time (a flood is counted, not queued without end).
class MqttClient : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxQueued = 1000;   // waiting for the broker
    static constexpr int kMaxInFlight = 100;        // handed over, not yet acknowledged
    static constexpr int kMaxArrivedWaiting = 2000; // arrived, not yet handled here

    // maxPayload: a message larger than this is reported by its size only.
    explicit MqttClient(qsizetype maxPayload, QObject* parent = nullptr);
    // Stops with a short wait, without a word.
    ~MqttClient() override;

    // Connects in the background; false (and why) when the client cannot be set up.
    bool Start(const MqttEndpoint& endpoint, const MqttTiming& timing, QString* problem);
    // QoS 1. The oldest waiting message goes when the queue is full (counted in Dropped).
    void Publish(const QString& topic, const QByteArray& payload, bool retain);
    // What is queued goes out when it can, then the goodbye; waits at most waitMs.
    void Stop(int waitMs = 2000);

    bool IsStarted() const { return session_ != nullptr; }
    bool IsConnected() const { return state_.phase == MqttLinkState::Phase::Connected; }
    const MqttLinkState& State() const { return state_; }
    qsizetype Queued() const { return queue_.size(); }
    qint64 Dropped() const { return dropped_; }

signals:
    void stateChanged(const MqttLinkState& state);
    // retained: kept by the broker from before (not a message sent now).
    void messageArrived(const QString& topic, const QByteArray& payload, bool retained);
    // The broker would not let this client read the topic.
    void subscriptionRefused(const QString& topic);
    void messageTooLarge(const QString& topic, qsizetype size);
    // Messages that arrived while too many were waiting, since the last report.
    void arrivalsDropped(qint64 count);

private:
    struct Outgoing {
        QString topic;
        QByteArray payload;
        bool retain = false;
    };
    struct Mailbox;

    void OnState(quint64 generation, const MqttLinkState& state);
    void OnDelivered(quint64 generation);
    void Flush();

    const qsizetype maxPayload_;
    std::shared_ptr<Mailbox> mailbox_;
    std::shared_ptr<MqttSession> session_;
    MqttLinkState state_;
    QList<Outgoing> queue_;
    quint64 generation_ = 0; // of the session started last
    int inFlight_ = 0;
    qint64 dropped_ = 0;
};
