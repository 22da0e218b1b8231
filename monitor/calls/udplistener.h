#pragma once

#include "common/dropwatch.h"

#include <QObject>
#include <QString>
#include <QUdpSocket>
#include <memory>

// A listening UDP socket on every local IPv4 address, from any sender, on the main thread:
// each datagram decoded as UTF-8 (invalid bytes become replacement characters) and handed on
// by a signal, in arrival order. Its receive buffer has room for a burst of calls while the
// program handles the ones before; a second after datagrams came, what the system dropped all
// the same is said (the check runs only after traffic, so an idle program is never woken).
class UdpListener : public QObject {
    Q_OBJECT
public:
    // name: how the drop line calls it ("syslog", "relay").
    explicit UdpListener(const char* name, QObject* parent = nullptr);
    ~UdpListener() override;

    // False (and why) when the port cannot be had.
    bool Start(quint16 port, QUdpSocket::BindMode mode, QString* error);
    // Closes the socket (never from a handler of its own signal).
    void Stop();
    bool IsActive() const { return socket_ != nullptr; }
    quint16 Port() const { return socket_ ? socket_->localPort() : 0; }

signals:
    void received(const QString& text);

private:
    void Read();

    std::unique_ptr<QUdpSocket> socket_;
    UdpDropWatch drops_;
};
