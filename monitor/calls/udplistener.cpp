/*
 * Start binds a socket and sets up its buffer and drop watch before storing it; Read then empties
 * it at each readyRead.
 */
#include "monitor/calls/udplistener.h"

#include "common/logging.h"
#include "common/udpbuffer.h"

#include <QNetworkDatagram>

UdpListener::UdpListener(const char* name, QObject* parent)
    : QObject(parent), drops_(name, &lcCall) {}

UdpListener::~UdpListener() = default;

bool UdpListener::Start(quint16 port, QUdpSocket::BindMode mode, QString* error) {
    // Kept in a local until bound, so a failed Start leaves an earlier socket listening.
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, port, mode)) {
        *error = socket->errorString();
        return false;
    }
    WidenReceiveBuffer(socket->socketDescriptor());
    drops_.Watch(socket->socketDescriptor());
    connect(socket.get(), &QUdpSocket::readyRead, this, &UdpListener::Read);
    socket_ = std::move(socket);
    return true;
}

void UdpListener::Stop() {
    // The watch lets go of the descriptor before reset() closes it.
    drops_.Watch(-1);
    socket_.reset();
}

void UdpListener::Read() {
    drops_.Traffic();
    // socket_ is used again after each emit, so a handler that calls Stop would leave a null
    // pointer here.
    while (socket_->hasPendingDatagrams())
        emit received(QString::fromUtf8(socket_->receiveDatagram().data()));
}
