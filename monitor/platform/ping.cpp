/*
 * Sends one ICMP echo request and waits for the reply that matches it. PingHost opens a socket,
 * builds the request with a random identifier and sequence number, and reads packets until
 * IsOurReply accepts one or the time is up. Whether the socket is raw decides how a reply is
 * parsed and matched.
 */
#include "monitor/platform/ping.h"

#include "common/logging.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Closes the descriptor on each way out of PingHost. It is handed on by pointer, since a copy
// would close the same descriptor twice.
struct Socket {
    int fd = -1;
    bool raw = false;
    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool OpenIcmpSocket(Socket* s) {
    s->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s->fd >= 0)
        return true;
    s->fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    s->raw = s->fd >= 0;
    if (s->raw)
        return true;
    // exchange lets just one caller log, even when several threads fail at once.
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qCWarning(lcPing) << "no ICMP socket can be opened here (net.ipv4.ping_group_range or"
                          << "CAP_NET_RAW needed); the router watch sees no answers";
    return false;
}

// The Internet checksum over big-endian 16-bit words. For identifier 0x1234 and sequence 1 the
// words 0800, 0000, 1234 and 0001 add up to 1A35, and the result is its complement, E5CA.
quint16 Checksum(const unsigned char* data, size_t size) {
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += quint32(data[size - 1]) << 8;
    // Folding can carry again: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// The echo reply that answers ours: a datagram socket gets the ICMP message alone (the kernel
// matches the identifier), a raw socket gets every ICMP packet with its IP header.
bool IsOurReply(const unsigned char* packet, ssize_t size, bool raw, quint16 id, quint16 seq,
                in_addr_t from) {
    if (raw) {
        if (size < ssize_t(sizeof(ip)))
            return false;
        const auto* header = reinterpret_cast<const ip*>(packet);
        // ip_hl counts 32-bit words: 5 means 20 bytes, and IP options make it more.
        const size_t headerSize = size_t(header->ip_hl) * 4;
        if (header->ip_src.s_addr != from || ssize_t(headerSize + 8) > size)
            return false;
        packet += headerSize;
        size -= ssize_t(headerSize);
    }
    if (size < 8 || packet[0] != ICMP_ECHOREPLY)
        return false;
    const quint16 replySeq = quint16(packet[6] << 8 | packet[7]);
    const quint16 replyId = quint16(packet[4] << 8 | packet[5]);
    // On a datagram socket the kernel puts in an identifier of its own, so comparing it with id
    // would refuse the true reply.
    return replySeq == seq && (!raw || replyId == id);
}

} // namespace

// Opens the same two kinds of socket as OpenIcmpSocket but logs nothing.
bool IcmpAvailable() {
    const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (datagram >= 0) {
        ::close(datagram);
        return true;
    }
    const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (raw >= 0) {
        ::close(raw);
        return true;
    }
    return false;
}

bool PingHost(const QString& address, int timeoutMs) {
    QHostAddress ip;
    if (!ip.setAddress(address) || ip.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    Socket s;
    if (!OpenIcmpSocket(&s))
        return false;

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ip.toIPv4Address());
    const auto id = quint16(QRandomGenerator::global()->generate());
    const auto seq = quint16(QRandomGenerator::global()->generate());
    unsigned char request[8] = {ICMP_ECHO,        0,          0, 0, quint8(id >> 8), quint8(id),
                                quint8(seq >> 8), quint8(seq)};
    // The checksum bytes must still be zero while the sum is made.
    const quint16 sum = Checksum(request, sizeof(request));
    request[2] = quint8(sum >> 8);
    request[3] = quint8(sum);
    if (::sendto(s.fd, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) !=
        ssize_t(sizeof(request)))
        return false;

    // One deadline covers the whole wait: after an interrupted poll or a packet that is not ours,
    // the loop goes on with the remaining time only.
    QDeadlineTimer deadline(timeoutMs);
    unsigned char reply[1500];
    while (!deadline.hasExpired()) {
        pollfd p{s.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(s.fd, reply, sizeof(reply), 0);
        if (n > 0 && IsOurReply(reply, n, s.raw, id, seq, to.sin_addr.s_addr))
            return true;
    }
    return false;
}
