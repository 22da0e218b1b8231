/*
 * Plays a calling phone over one UDP socket on loopback. Invite, Repeat and Cancel build a request
 * from the stored call and send it at once; responses wait in the socket until Pump reads them and
 * Answered matches them by Call-ID. The map of calls is shared by these steps without a lock, so
 * one thread has to do all the work. Await and Settle keep pumping, which also gets refusals
 * acknowledged.
 */
#include "testkit/sipcaller.h"

#include "testkit/sipmessages.h"
#include "testkit/wait.h"

#include <QString>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A header's value in a SIP message; empty when it has none.
QByteArray HeaderOf(const QByteArray& message, const char* name) {
    return sample::Header(QString::fromLatin1(message), QLatin1String(name)).toLatin1();
}

} // namespace

SipCaller::SipCaller(quint16 registrarPort) : registrarPort_(registrarPort) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // 8 MiB; forcing the size past the system's limit needs CAP_NET_ADMIN, and without it the
    // socket keeps its default.
    const int buffer = 8 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    sockaddr_in address{};
    // The port stays 0, so the kernel picks a free one; getsockname then tells which, for Via and
    // Contact.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

SipCaller::~SipCaller() {
    ::close(fd_);
}

void SipCaller::Invite(const QByteArray& extension, const QByteArray& number,
                       const QByteArray& callId) {
    Call& call = calls_[callId];
    // For "c7@test" the branch is z9hG4bKc7 and the From tag c7, so the part before the @ must
    // differ between calls.
    call = {extension, number, callId, "z9hG4bK" + callId.left(callId.indexOf('@')), 0, false};
    Send(Request(call, "INVITE"));
}

void SipCaller::Repeat(const QByteArray& callId) {
    // The call must have been invited before: an unknown Call-ID would add an empty entry here.
    Send(Request(calls_[callId], "INVITE"));
}

void SipCaller::Cancel(const QByteArray& callId) {
    Call& call = calls_[callId];
    call.cancelled = true;
    // A CANCEL is matched to its INVITE by the same branch and CSeq number, which Request keeps.
    Send(Request(call, "CANCEL"));
}

void SipCaller::Pump(int timeoutMs) {
    QByteArray datagram(65536, Qt::Uninitialized);
    // Only the first poll waits; later rounds take what is already queued and end when nothing is
    // left.
    for (int wait = timeoutMs;; wait = 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            return;
        const ssize_t size = ::recv(fd_, datagram.data(), size_t(datagram.size()), 0);
        if (size > 0)
            Answered(datagram.left(int(size)));
    }
}

bool SipCaller::Await(int timeoutMs, const std::function<bool()>& condition) {
    return WaitUntil(
        [&] {
            Pump();
            return condition();
        },
        timeoutMs);
}

void SipCaller::Settle(int ms) {
    Await(ms, [] { return false; });
}

QByteArray SipCaller::Request(const Call& call, const QByteArray& method,
                              const QByteArray& to) const {
    static const QByteArray sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
                                  "c=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                  "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    const QByteArray body = method == "INVITE" ? sdp : QByteArray();
    const QByteArray port = QByteArray::number(port_);
    // A To value is passed in only for an ACK, which has to carry the tag the answer added.
    return method + " sip:" + call.extension + "@127.0.0.1:" + QByteArray::number(registrarPort_) +
           " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + port + ";branch=" + call.branch +
           "\r\nMax-Forwards: 70\r\nFrom: \"" + call.number + "\" <sip:" + call.number +
           "@127.0.0.1>;tag=" + call.branch.mid(7) +
           "\r\nTo: " + (to.isEmpty() ? "<sip:" + call.extension + "@127.0.0.1>" : to) +
           "\r\nCall-ID: " + call.callId + "\r\nCSeq: 1 " + method +
           "\r\nContact: <sip:caller@127.0.0.1:" + port + ">\r\n" +
           (body.isEmpty() ? QByteArray() : QByteArray("Content-Type: application/sdp\r\n")) +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void SipCaller::Answered(const QByteArray& response) {
    if (!response.startsWith("SIP/2.0 "))
        return;
    const auto it = calls_.find(HeaderOf(response, "Call-ID"));
    // The answer to a CANCEL has the same Call-ID but "1 CANCEL" as its CSeq, and must not
    // overwrite the INVITE's status.
    if (it == calls_.end() || !HeaderOf(response, "CSeq").endsWith("INVITE"))
        return;
    Call& call = it->second;
    // In "SIP/2.0 486 Busy Here" the code starts at offset 8, which gives 486.
    call.lastStatus = response.mid(8, 3).toInt();
    if (call.lastStatus >= 300) // also each repeat of it
        Send(Request(call, "ACK", HeaderOf(response, "To")));
    else if (call.lastStatus >= 200)
        std::fprintf(stderr, "call %s was answered (%d)\n", call.callId.constData(),
                     call.lastStatus);
}

void SipCaller::Send(const QByteArray& message) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(registrarPort_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, message.constData(), size_t(message.size()), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof to);
}
