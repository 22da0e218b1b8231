#include "monitor/calls/calllisteners.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// A listening socket on every local IPv4 address whose datagrams, decoded, go to the signal.
template <typename Signal>
std::unique_ptr<QUdpSocket> Listen(CallListeners* owner, Signal signal, quint16 port,
                                   QUdpSocket::BindMode mode, QString* error) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, port, mode)) {
        *error = socket->errorString();
        return nullptr;
    }
    QUdpSocket* raw = socket.get();
    QObject::connect(raw, &QUdpSocket::readyRead, owner, [owner, raw, signal] {
        while (raw->hasPendingDatagrams())
            emit(owner->*signal)(QString::fromUtf8(raw->receiveDatagram().data()));
    });
    return socket;
}

} // namespace

CallListeners::CallListeners(QObject* parent) : QObject(parent) {}

CallListeners::~CallListeners() = default;

bool CallListeners::StartSyslog(quint16 port, QString* error) {
    syslog_ =
        Listen(this, &CallListeners::syslogReceived, port, QUdpSocket::DefaultForPlatform, error);
    return syslog_ != nullptr;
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
    if (!relay_)
        relay_ = Listen(this, &CallListeners::relayReceived, port,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint, error);
    return relay_ != nullptr;
}

bool CallListeners::RelayActive() const {
    return relay_ != nullptr;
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
