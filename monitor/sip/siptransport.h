#pragma once

#include "monitor/sip/siplistener.h"
#include "monitor/sip/sipmessage.h"
#include "monitor/sip/siprequest.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QHostInfo;

// The one road SIP travels: the listener's socket, which the requests to the router leave
// from too, and the router's address, looked up without blocking when it is a name. Every
// datagram in and out is reported for the SIP log; what arrives is read once and handed on as
// a request or a response.
class SipTransport : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kRouterPort = 5060; // the router's registrar

    using Sent = std::function<void()>;
    using Failed = std::function<void(const QString& error)>;

    explicit SipTransport(QObject* parent = nullptr);

    // The ports are fixed in use; tests choose others so that they can run side by side
    // (a listen port of 0 lets the system choose one).
    void SetPorts(quint16 listenPort, quint16 routerPort);
    // Listens unless it does already on the port asked for; false (and why) when the port
    // cannot be had. Once listening it stays so: a restart would drop what the router sends.
    bool Listen(QString* error);
    bool IsListening() const { return listener_.IsActive(); }
    // The port announced in Via and Contact.
    quint16 ListenPort() const {
        return listener_.IsActive() ? listener_.BoundPort() : listenPort_;
    }

    // The router is looked up afresh at the next send (its name may point elsewhere now); a
    // send still waiting for an earlier lookup is dropped.
    void SetRouter(const QString& host);
    bool RouterKnown() const { return !router_.isNull(); }
    // Sends the text to the router, once its address is known; then sent, or failed (why).
    void Send(const QString& text, const Sent& sent, const Failed& failed);
    // Sends only when the router's address is known already; false when it is not or the
    // datagram could not leave (error says why then).
    bool SendToKnownRouter(const QString& text, QString* error);

    // One datagram from the router, on the owner's thread: read once, handed on.
    void SIP_UDPSVUDPRead(const QString& text);

    // The bytes of the last request sent.
    QByteArray buf;

signals:
    // Every datagram received and every request sent (retransmissions too), for the SIP log.
    void traffic(const QString& text, bool sent);
    void requestReceived(const SipMessage& request, const QString& text);
    void responseReceived(const SipMessage& response);

private:
    void LookedUp(const QHostInfo& info);
    bool Transmit(const QString& text, QString* error);

    SipListener listener_;
    quint16 listenPort_ = kSipListenPort;
    quint16 routerPort_ = kRouterPort;
    QString host_;
    QHostAddress router_;
    // A request waiting for the lookup of the router's name (one at a time: a newer one
    // replaces it; the older lookup runs out and its result is passed over).
    struct Waiting {
        QString text;
        Sent sent;
        Failed failed;
    };
    std::optional<Waiting> waiting_;
    int lookupId_ = -1;
};
