/*
 * Watches loopback with a packet socket and records when INVITEs arrive at chosen UDP ports. Start
 * opens and binds the socket, then gives it to the reader thread, which calls Read for the
 * packets. Read fills two maps under the mutex, and FirstArrival and Datagrams look them up from
 * other threads.
 */
#include "testkit/invitecapture.h"

#include "testkit/realclock.h"
#include "testkit/sipmessages.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool InviteCapture::Start(const QSet<quint16>& ports, QString* error) {
    ports_ = ports;
    // SOCK_DGRAM removes the link-layer header, so each packet begins with its IP header.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0) {
        *error = QStringLiteral("no packet socket: %1").arg(strerror(errno));
        return false;
    }
    const int on = 1, buffer = 16 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_IP);
    address.sll_ifindex = int(if_nametoindex("lo"));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *error = QStringLiteral("cannot bind the packet socket to lo: %1").arg(strerror(errno));
        ::close(fd);
        return false;
    }
    reader_.Start(fd, [this](int socket) { return Read(socket); });
    return true;
}

qint64 InviteCapture::FirstArrival(quint16 port, const QByteArray& callId) const {
    std::lock_guard lock(mutex_);
    const auto it = first_.find({port, callId});
    return it == first_.end() ? 0 : it->second;
}

int InviteCapture::Datagrams(quint16 port) const {
    std::lock_guard lock(mutex_);
    const auto it = datagrams_.find(port);
    return it == datagrams_.end() ? 0 : it->second;
}

bool InviteCapture::Read(int fd) {
    alignas(cmsghdr) char control[256];
    iovec io{packet_.data(), packet_.size()};
    sockaddr_ll from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT returns -1 when nothing is queued, which the size test below treats like a
    // packet to ignore. That test's 28 bytes are the shortest IPv4 header, 20, plus the UDP
    // header, 8.
    const ssize_t size = ::recvmsg(fd, &message, MSG_DONTWAIT);
    // lo shows each datagram twice: leaving, and arriving at the socket's side.
    if (size < 28 || from.sll_pkttype == PACKET_OUTGOING)
        return true;
    // Stays 0 when the kernel attached no time; the current time is used then.
    qint64 at = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            at = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
    const unsigned char* ip = packet_.data();
    // The low four bits count 32-bit words: 5 means 20 bytes. With IP options the UDP header
    // starts later, hence the second size check.
    const int headerSize = (ip[0] & 0x0f) * 4;
    if ((ip[0] >> 4) != 4 || ip[9] != IPPROTO_UDP || size < headerSize + 8)
        return true;
    const unsigned char* udp = ip + headerSize;
    // The destination port, high byte first: 0x13 and 0xC4 give 5060.
    const quint16 port = quint16(udp[2] << 8 | udp[3]);
    if (!ports_.contains(port))
        return true;
    const QByteArray payload(reinterpret_cast<const char*>(udp + 8), int(size - headerSize - 8));
    if (!payload.startsWith("INVITE "))
        return true;
    const QByteArray callId =
        sample::Header(QString::fromLatin1(payload), QStringLiteral("Call-ID")).toLatin1();
    std::lock_guard lock(mutex_);
    ++datagrams_[port];
    // try_emplace keeps the time already stored, so a retransmitted INVITE raises the datagram
    // count but never moves the first arrival.
    first_.try_emplace({port, callId}, at ? at : RealNow());
    return true;
}
