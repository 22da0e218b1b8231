#include "monitor/sip/siplistener.h"

#include "common/logging.h"
#include "common/udpbuffer.h"

#include <QSocketNotifier>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Datagrams read before the event loop has its turn again; the rest wait in the socket, whose
// notifier stays on, and are read at the loop's next turn.
constexpr int kBatch = 64;
constexpr int kLargestDatagram = 65536;

QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}
} // namespace

SipListener::SipListener(QObject* parent) : QObject(parent), drops_("SIP", &lcSip) {}

SipListener::~SipListener() {
    Stop();
}

bool SipListener::Start(quint16 port, QString* error) {
    Stop();
    // A plain socket with a notifier that is never turned off: Qt's socket class switches its
    // notifier off and on around every datagram, which costs each call a turn of the event
    // loop's bookkeeping, and leaves the socket deaf after a notice with nothing to read.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    socklen_t size = sizeof local;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        *error = SystemError(errno);
        Stop();
        return false;
    }
    // Room for a burst of call offers while a call is being handled.
    WidenReceiveBuffer(fd_);
    drops_.Watch(fd_);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SipListener::ReadPending);
    boundPort_ = ntohs(local.sin_port);
    return true;
}

void SipListener::Stop() {
    if (notifier_) {
        // Stopped from a handler of one of its datagrams: the notifier is still inside its
        // signal, so it is switched off now and deleted once that has returned.
        notifier_->setEnabled(false);
        notifier_->disconnect(this);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    drops_.Watch(-1);
    if (fd_ >= 0)
        ::close(fd_); // the port free again at once
    fd_ = -1;
    boundPort_ = 0;
}

bool SipListener::IsActive() const {
    return fd_ >= 0;
}

bool SipListener::Send(const QByteArray& datagram, const QHostAddress& to, quint16 port,
                       QString* error) {
    if (fd_ < 0) {
        QUdpSocket ephemeral;
        if (ephemeral.writeDatagram(datagram, to, port) != datagram.size()) {
            *error = ephemeral.errorString();
            return false;
        }
        return true;
    }
    bool ok = false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to.toIPv4Address(&ok));
    address.sin_port = htons(port);
    if (!ok) {
        *error = QStringLiteral("not an IPv4 address: %1").arg(to.toString());
        return false;
    }
    ssize_t sent;
    do
        sent = ::sendto(fd_, datagram.constData(), size_t(datagram.size()), 0,
                        reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (sent < 0 && errno == EINTR);
    if (sent != datagram.size()) {
        *error = sent < 0 ? SystemError(errno) : QStringLiteral("datagram cut short");
        return false;
    }
    return true;
}

void SipListener::ReadPending() {
    if (buffer_.size() < kLargestDatagram)
        buffer_.resize(kLargestDatagram);
    // A handler may stop or restart the listener (a log-out, a new port): the socket read
    // from is checked after every datagram.
    const int fd = fd_;
    const QSocketNotifier* const notifier = notifier_;
    drops_.Traffic();
    for (int read = 0; read < kBatch; ++read) {
        if (fd < 0 || fd != fd_ || notifier != notifier_)
            return;
        const ssize_t size = ::recv(fd, buffer_.data(), size_t(buffer_.size()), 0);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: all read
        }
        emit datagramReceived(QString::fromUtf8(buffer_.constData(), size));
    }
    // A full batch: the notifier, still on, brings the rest at the loop's next turn, after
    // the other events waiting.
}
