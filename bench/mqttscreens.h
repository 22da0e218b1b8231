#pragma once

#include "testkit/renamewatch.h"
#include "testkit/ringwatchprocess.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class UdpPeer;

// The RingWatch processes of the MQTT benchmark, each in a profile of its own with the call file
// and the call log on. The publisher logs in as extension 3 at the registrar on 127.0.0.1:5060
// and may publish; a listener never logs in and hears calls over the broker (MQTT Listen=1) or
// over the LAN relay only (Listen=0; a RingWatch that is not logged in always listens there).
class MqttScreen {
public:
    enum class Role { Publisher, BrokerListener, RelayListener };
    static constexpr quint16 kRouterPort = 5060;
    static constexpr quint16 kSipPort = 5983; // the publisher's, where the router's offers come
    static inline const QString kPassword = QStringLiteral("pw-bench");
    static inline const QString kSite = QStringLiteral("bench");

    MqttScreen(Role role, quint16 brokerPort);
    MqttScreen(const MqttScreen&) = delete;
    MqttScreen& operator=(const MqttScreen&) = delete;

    // The publisher's Publish (written for its next start).
    void SetPublish(bool publish);
    // Starts RingWatch-headless and waits until it is ready for calls: logged in and, when it
    // uses the broker, connected to it. False (and why) when not within the time.
    bool Start(int timeoutMs, QString* why);
    void Stop();
    bool Running() { return ringwatch_.process().state() == QProcess::Running; }

    QString home() const { return ringwatch_.home(); }
    // Call files renamed into place so far.
    int Renames() const { return callFile_.size(); }
    // When the first call file from the `from`-th rename on that names the number came; 0: none.
    qint64 RenamedWith(const QString& number, int from) const;
    // Per number, the calls it handled (written to its output) since it started first.
    QMap<QString, int> HandledCalls();
    // Per road ("mqtt", "relay"), the calls it dropped as the same call by another road.
    QMap<QString, int> RepeatsDropped();
    QStringList History() const { return ringwatch_.history(); }
    // What it wrote on standard error and output, over all its starts.
    QString output();

private:
    Role role_;
    bool publish_;
    QString said_; // the output when it last stopped
    RingWatchProcess ringwatch_;
    RenameWatch callFile_{ringwatch_.home(), QStringLiteral("data.txt")};
};

// The router handing a call from the number on to the publisher: one INVITE straight to its SIP
// port from the router's socket, sent once (nothing repeats it), Call-ID `callId`.
void OfferCall(UdpPeer& router, const QString& number, const QByteArray& callId);
