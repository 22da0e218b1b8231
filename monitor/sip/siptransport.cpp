/*
 * Carries SIP text between the program and one router over the listener's socket. Send settles the
 * router's address at its first use: a literal serves at once, while a name parks the request in
 * waiting_ until LookedUp stores the address and calls Send again. Both ways of sending end in
 * Transmit; what arrives is logged, parsed and emitted by kind.
 */
#include "monitor/sip/siptransport.h"

#include <QHostInfo>

namespace {

// An IPv6 literal such as "::1" parses but is refused, so Send treats it like a name.
std::optional<QHostAddress> IPv4Literal(const QString& host) {
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address;
    return std::nullopt;
}

} // namespace

SipTransport::SipTransport(QObject* parent) : QObject(parent) {
    connect(&listener_, &SipListener::datagramReceived, this, &SipTransport::SIP_UDPSVUDPRead);
}

void SipTransport::SetPorts(quint16 listenPort, quint16 routerPort) {
    listenPort_ = listenPort;
    routerPort_ = routerPort;
}

bool SipTransport::Listen(QString* error) {
    // With a listen port of 0, whichever port is already bound will do, so a second call does not
    // move the socket.
    if (listener_.IsActive() && (listenPort_ == 0 || listener_.BoundPort() == listenPort_))
        return true;
    listener_.Stop();
    return listener_.Start(listenPort_, error);
}

void SipTransport::SetRouter(const QString& host) {
    // (An aborted lookup would leak Qt's slot object, so the old one just runs out.)
    host_ = host;
    // No lookup has the id -1, so a result still on its way fails the comparison in LookedUp. The
    // request dropped here gets neither of its callbacks.
    lookupId_ = -1;
    waiting_.reset();
    router_ = QHostAddress();
}

void SipTransport::Send(const QString& text, const Sent& sent, const Failed& failed) {
    if (router_.isNull()) {
        if (const auto literal = IPv4Literal(host_))
            router_ = *literal;
    }
    if (router_.isNull()) {
        // A name: looked up on Qt's resolver threads while the request waits.
        waiting_ = Waiting{text, sent, failed};
        lookupId_ = QHostInfo::lookupHost(host_, this, &SipTransport::LookedUp);
        return;
    }
    QString error;
    // A failed send leaves router_ set, so the next attempt goes out without another lookup.
    if (!Transmit(text, &error)) {
        if (failed)
            failed(error);
        return;
    }
    if (sent)
        sent();
}

bool SipTransport::SendToKnownRouter(const QString& text, QString* error) {
    return !router_.isNull() && Transmit(text, error);
}

void SipTransport::LookedUp(const QHostInfo& info) {
    if (info.lookupId() != lookupId_ || !waiting_)
        return;
    lookupId_ = -1;
    // Taken out before anything is called: a callback may call Send, which can fill waiting_
    // again.
    const Waiting waiting = *waiting_;
    waiting_.reset();
    for (const QHostAddress& candidate : info.addresses())
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            // Must be set before Send, which would otherwise start a second lookup.
            router_ = candidate;
            Send(waiting.text, waiting.sent, waiting.failed);
            return;
        }
    // A name with only IPv6 addresses resolves without an error, hence the text of its own.
    if (waiting.failed)
        waiting.failed(info.error() != QHostInfo::NoError
                           ? info.errorString()
                           : QStringLiteral("%1: no IPv4 address").arg(host_));
}

bool SipTransport::Transmit(const QString& text, QString* error) {
    buf = text.toUtf8();
    if (!listener_.Send(buf, router_, routerPort_, error))
        return false;
    emit traffic(text, true);
    return true;
}

void SipTransport::SIP_UDPSVUDPRead(const QString& text) {
    emit traffic(text, false);
    const SipMessage message = ParseSipMessage(text);
    if (message.isRequest)
        emit requestReceived(message, text);
    else if (message.isResponse)
        emit responseReceived(message);
}
