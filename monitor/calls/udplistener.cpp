#include "monitor/calls/udplistener.h"

#include "common/logging.h"
#include "common/udpbuffer.h"

#include <QNetworkDatagram>
#include <QTimer>

UdpListener::UdpListener(const char* name, QObject* parent) : QObject(parent), name_(name) {}

UdpListener::~UdpListener() = default;

bool UdpListener::Start(quint16 port, QUdpSocket::BindMode mode, QString* error) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, port, mode)) {
        *error = socket->errorString();
        return false;
    }
    WidenReceiveBuffer(socket->socketDescriptor());
    dropCheck_ = new QTimer(socket.get());
    dropCheck_->setSingleShot(true);
    dropCheck_->setInterval(1000);
    connect(dropCheck_, &QTimer::timeout, this, &UdpListener::CheckDrops);
    reported_ = DroppedDatagrams(socket->socketDescriptor());
    connect(socket.get(), &QUdpSocket::readyRead, this, &UdpListener::Read);
    socket_ = std::move(socket);
    return true;
}

void UdpListener::Stop() {
    socket_.reset();
    dropCheck_ = nullptr; // went with its socket
}

void UdpListener::Read() {
    if (!dropCheck_->isActive())
        dropCheck_->start();
    while (socket_->hasPendingDatagrams())
        emit received(QString::fromUtf8(socket_->receiveDatagram().data()));
}

void UdpListener::CheckDrops() {
    const qint64 drops = DroppedDatagrams(socket_->socketDescriptor());
    if (drops > reported_)
        qCWarning(lcCall).noquote()
            << QStringLiteral("%1: %2 datagram(s) dropped by the system (receive buffer full)")
                   .arg(QLatin1String(name_))
                   .arg(drops - reported_);
    reported_ = qMax(reported_, drops);
}
