#pragma once

#include "common/callwire.h"
#include "monitor/calls/callsource.h"
#include "monitor/calls/udplistener.h"

#include <QHostAddress>

// The LAN relay between RingWatch instances (UDP 60000): a logged-in instance broadcasts every
// call it handled as "number,own number"; the instances that are not logged in listen and
// take each datagram as a call of their own. A relayed call is never relayed again, nor one
// that came from another screen by the broker.
class RelayLink : public CallSource, public CallSink {
    Q_OBJECT
public:
    static constexpr char kSource[] = "relay";

    explicit RelayLink(QObject* parent = nullptr);

    // Where the broadcasts go and where they are heard; tests keep them on loopback.
    void SetPort(quint16 port, const QHostAddress& broadcastTo);
    // Logged in: sends, does not listen; not logged in: listens, does not send. The port is
    // shared, so that several instances on one host (other users) all hear the broadcasts.
    // False (and why) when the port to listen on cannot be had; it stays silent then.
    bool SetLoggedIn(bool loggedIn, QString* error);
    bool IsListening() const { return listener_.IsActive(); }

    // One datagram as it came.
    void CTI_UDPSVUDPRead(const QString& text);
    // Broadcasts a call that was handled whole, while logged in.
    void CallHandled(const CallEvent& call) override;

signals:
    // The broadcast could not be sent (the system's reason).
    void broadcastFailed(const QString& error);

private:
    UdpListener listener_{"relay"};
    quint16 port_ = kRelayPort;
    QHostAddress broadcastTo_{QHostAddress::Broadcast};
    bool loggedIn_ = false;
};
