#pragma once

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

// A UDP socket on loopback that stands in for the other side in a test.
class UdpPeer {
public:
    // Bound to 127.0.0.1 at the port (0: one the system chooses).
    explicit UdpPeer(quint16 port = 0);
    bool bound() const { return socket_.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return socket_.localPort(); }
    // Next datagram within the time, as UTF-8 text; empty when none came.
    QString receive(int timeoutMs = 5000);
    // Port the last datagram came from.
    quint16 lastSenderPort() const { return lastPort_; }
    void sendTo(quint16 port, const QByteArray& bytes);
    void sendTo(const QHostAddress& address, quint16 port, const QByteArray& bytes);
    void reply(const QString& text) { sendTo(lastPort_, text.toUtf8()); }
    // True when no datagram arrives within the time.
    bool silent(int ms);

private:
    QUdpSocket socket_;
    quint16 lastPort_ = 0;
};

// A UDP port that was free a moment ago.
quint16 FreeUdpPort();
