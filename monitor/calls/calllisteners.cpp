#include "monitor/calls/calllisteners.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// Reads every pending datagram of the socket and hands its text on.
template <typename Signal>
void Drain(QUdpSocket* socket, CallListeners* owner, Signal signal) {
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        emit(owner->*signal)(QString::fromUtf8(datagram.data()));
    }
}

} // namespace

CallListeners::CallListeners(QObject* parent) : QObject(parent) {}

CallListeners::~CallListeners() = default;

bool CallListeners::StartSyslog(quint16 port, QString* error) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, port)) {
        *error = socket->errorString();
        return false;
    }
    QUdpSocket* raw = socket.get();
    connect(raw, &QUdpSocket::readyRead, this,
            [this, raw] { Drain(raw, this, &CallListeners::syslogReceived); });
    syslog_ = std::move(socket);
    return true;
}

bool CallListeners::SyslogActive() const {
    return syslog_ != nullptr;
}

quint16 CallListeners::SyslogPort() const {
    return syslog_ ? syslog_->localPort() : 0;
}

bool CallListeners::SetRelayActive(bool active, quint16 port, QString* error) {
    if (!active) {
        relay_.reset();
        return true;
    }
    if (relay_)
        return true;
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, port,
                      QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = socket->errorString();
        return false;
    }
    QUdpSocket* raw = socket.get();
    connect(raw, &QUdpSocket::readyRead, this,
            [this, raw] { Drain(raw, this, &CallListeners::relayReceived); });
    relay_ = std::move(socket);
    return true;
}

bool CallListeners::RelayActive() const {
    return relay_ != nullptr;
}

quint16 CallListeners::RelayPort() const {
    return relay_ ? relay_->localPort() : 0;
}

bool CallListeners::Broadcast(const QString& text, const QHostAddress& to, quint16 port,
                              QString* error) {
    QUdpSocket sender;
    const QByteArray bytes = text.toUtf8();
    if (sender.writeDatagram(bytes, to, port) != bytes.size()) {
        *error = sender.errorString();
        return false;
    }
    return true;
}
