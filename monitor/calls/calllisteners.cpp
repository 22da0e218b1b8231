#include "monitor/calls/calllisteners.h"

#include "common/udpbuffer.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <memory>

Q_LOGGING_CATEGORY(lcListeners, "ringwatch.call")

namespace {

// A listening socket on every local IPv4 address whose datagrams, decoded, go to the signal.
// Room for a burst of calls while the program handles the ones before (the SIP socket's
// buffer); a second after datagrams came, what the system dropped all the same is said. The
// check runs only after traffic, so an idle program is never woken for it.
template <typename Signal>
std::unique_ptr<QUdpSocket> Listen(CallListeners* owner, Signal signal, const char* name,
                                   quint16 port, QUdpSocket::BindMode mode, QString* error) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, port, mode)) {
        *error = socket->errorString();
        return nullptr;
    }
    QUdpSocket* raw = socket.get();
    WidenReceiveBuffer(raw->socketDescriptor());
    auto* dropCheck = new QTimer(raw);
    dropCheck->setSingleShot(true);
    dropCheck->setInterval(1000);
    auto reported = std::make_shared<qint64>(DroppedDatagrams(raw->socketDescriptor()));
    QObject::connect(dropCheck, &QTimer::timeout, raw, [raw, name, reported] {
        const qint64 drops = DroppedDatagrams(raw->socketDescriptor());
        if (drops > *reported)
            qCWarning(lcListeners).noquote()
                << QStringLiteral("%1: %2 datagram(s) dropped by the system (receive buffer full)")
                       .arg(QLatin1String(name))
                       .arg(drops - *reported);
        *reported = qMax(*reported, drops);
    });
    QObject::connect(raw, &QUdpSocket::readyRead, owner, [owner, raw, signal, dropCheck] {
        if (!dropCheck->isActive())
            dropCheck->start();
        while (raw->hasPendingDatagrams())
            emit(owner->*signal)(QString::fromUtf8(raw->receiveDatagram().data()));
    });
    return socket;
}

} // namespace

CallListeners::CallListeners(QObject* parent) : QObject(parent) {}

CallListeners::~CallListeners() = default;

bool CallListeners::StartSyslog(quint16 port, QString* error) {
    syslog_ = Listen(this, &CallListeners::syslogReceived, "syslog", port,
                     QUdpSocket::DefaultForPlatform, error);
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
        relay_ = Listen(this, &CallListeners::relayReceived, "relay", port,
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
