#include "monitor/sip/siplistener.h"

#include "common/udpbuffer.h"

#include <QUdpSocket>

namespace {
// Datagrams read before the event loop has its turn again; the rest wait in the socket and
// are read on its next notice.
constexpr int kBatch = 64;
constexpr int kLargestDatagram = 65536;
} // namespace

SipListener::SipListener(QObject* parent) : QObject(parent) {}

SipListener::~SipListener() {
    Stop();
}

bool SipListener::Start(quint16 port, QString* error) {
    Stop();
    socket_ = new QUdpSocket(this);
    if (!socket_->bind(QHostAddress::AnyIPv4, port)) {
        *error = socket_->errorString();
        Stop();
        return false;
    }
    // Room for a burst of call offers while a call is being handled.
    WidenReceiveBuffer(socket_->socketDescriptor());
    connect(socket_, &QUdpSocket::readyRead, this, &SipListener::ReadPending);
    boundPort_ = socket_->localPort();
    return true;
}

void SipListener::Stop() {
    if (socket_) {
        // Stopped from a handler of one of its datagrams: the socket is still inside its signal,
        // so it is closed now (its port free again) and deleted once that has returned.
        socket_->disconnect(this);
        socket_->close();
        socket_->deleteLater();
    }
    socket_ = nullptr;
    boundPort_ = 0;
}

bool SipListener::IsActive() const {
    return socket_ != nullptr;
}

bool SipListener::Send(const QByteArray& datagram, const QHostAddress& to, quint16 port,
                       QString* error) {
    QUdpSocket ephemeral;
    QUdpSocket* socket = socket_ ? socket_ : &ephemeral;
    if (socket->writeDatagram(datagram, to, port) != datagram.size()) {
        *error = socket->errorString();
        return false;
    }
    return true;
}

void SipListener::ReadPending() {
    if (buffer_.size() < kLargestDatagram)
        buffer_.resize(kLargestDatagram);
    // A handler may stop or restart the listener (a log-out, a new port): the socket read
    // from is checked after every datagram.
    QUdpSocket* const socket = socket_;
    for (int read = 0; read < kBatch; ++read) {
        if (!socket || socket != socket_ || !socket->hasPendingDatagrams())
            return;
        const qint64 size = socket->readDatagram(buffer_.data(), buffer_.size());
        if (size < 0)
            return;
        emit datagramReceived(QString::fromUtf8(buffer_.constData(), size));
    }
    // A full batch: the rest on the socket's next notice, after the other events waiting. Only
    // that notice reads: Qt's socket waits for a read after every notice it gives, and one
    // given while nothing is left to read would leave it deaf.
}
