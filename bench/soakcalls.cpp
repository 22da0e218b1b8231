/*
 * Plays the callers of the soak from one UDP socket bound to the router's address. A timer runs
 * Tick, which first sends queued repetitions and cancels that have come due, then turns the time
 * gone by into calls owed and has Offer make them. Offer draws the kind of call, sends its first
 * datagram, records it for the report and queues what follows in later_.
 */
#include "bench/soakcalls.h"

#include "bench/soakclock.h"
#include "common/callwire.h"
#include "testkit/sipmessages.h"

#include <QHostAddress>

namespace {

constexpr quint16 kSipPort = 5983;

// Leaves the branch and the CSeq number as they are in the INVITE, since SIP matches a CANCEL to
// its request by them; only the method changes, in the request line and in CSeq.
QByteArray Cancel(const QString& invite) {
    QString cancel = invite;
    cancel.replace(0, cancel.indexOf(u' '), QStringLiteral("CANCEL"));
    cancel.replace(QStringLiteral("CSeq: 1 INVITE"), QStringLiteral("CSeq: 1 CANCEL"));
    return cancel.toUtf8();
}

} // namespace

SoakCalls::SoakCalls(double callsPerSecond, quint32 seed, const QString& routerAddress,
                     QString deskAddress, std::function<QString()> boxContact,
                     std::function<QString()> boxAddress)
    : rate_(callsPerSecond), random_(seed), desk_(std::move(deskAddress)),
      boxContact_(std::move(boxContact)), boxAddress_(std::move(boxAddress)) {
    socket_.bind(QHostAddress(routerAddress), 0);
    broadcast_ = QHostAddress(QHostAddress(routerAddress).toIPv4Address() | 0xff); // a /24
    connect(&timer_, &QTimer::timeout, this, &SoakCalls::Tick);
}

void SoakCalls::Start() {
    // Without this the first tick would owe calls for the whole time since the clock began, or
    // since Stop.
    lastTickMs_ = SoakClock::Now();
    timer_.start(20);
}

void SoakCalls::Stop() {
    timer_.stop();
}

QString SoakCalls::Number(char prefix) {
    return QStringLiteral("0%1%2").arg(QChar(prefix)).arg(++serial_, 8, 10, QChar('0'));
}

void SoakCalls::Tick() {
    const qint64 now = SoakClock::Now();
    for (qsizetype i = 0; i < later_.size();) {
        if (later_[i].atMs <= now) {
            socket_.writeDatagram(later_[i].datagram, QHostAddress(later_[i].to), kSipPort);
            later_.removeAt(i);
        } else {
            ++i;
        }
    }
    // Fractions carry over: at 2.5 calls a second a 20 ms tick adds 0.05, so a call falls due
    // about every 20 ticks, and a late tick makes up for its delay.
    owed_ += rate_ * double(now - lastTickMs_) / 1000.0;
    lastTickMs_ = now;
    // A quiet stretch still uses up what is owed, so no burst follows when it ends.
    for (; owed_ >= 1; owed_ -= 1)
        if (!quiet_)
            Offer();
}

void SoakCalls::Offer() {
    const qint64 now = SoakClock::Now();
    const quint32 pick = random_.bounded(100);
    if (pick < 20) { // another RingWatch on the LAN relays a call to the desk
        const QString number = Number('3');
        socket_.writeDatagram((number + QStringLiteral(",0501234567")).toUtf8(),
                              QHostAddress(desk_), kRelayPort);
        sent_.append({number, Kind::Relay, now, desk_});
        return;
    }
    if (!routerUp_)
        return;      // a router that is away sends nothing
    if (pick < 45) { // the router's syslog line, broadcast to the segment
        const QString number = Number('2');
        const QByteArray line =
            ("<13>Jan  4 10:00:00 router TEL[**/*] InComing Call from " + number).toUtf8();
        socket_.writeDatagram(line, broadcast_, kSyslogPort);
        sent_.append({number, Kind::Syslog, now, QString()});
        return;
    }
    const QString box = boxContact_();
    const int ringing = pick < 60 ? 2 : 1; // two calls at once now and then
    for (int n = 0; n < ringing; ++n) {
        const QString number = Number('1');
        // A call not offered uses up a number but does not enter sent_, so the report cannot take
        // it for lost.
        if (box.isEmpty()) {
            ++notOffered_; // the router has nobody to offer it to
            continue;
        }
        const QString invite =
            sample::RouterInvite(QStringLiteral("\"%1\" <sip:%1@192.0.2.1>").arg(number),
                                 sample::kCalled, QStringLiteral("z9hG4bKsoak") + number);
        socket_.writeDatagram(invite.toUtf8(), QHostAddress(box), kSipPort);
        sent_.append({number, Kind::Sip, now, box, box != boxAddress_()});
        // Unanswered, the router offers it again at growing pauses; some are given up early.
        const bool cancelled = random_.bounded(10) == 0;
        // The repetitions are the same bytes to the same address, even if the box moves meanwhile:
        // for the first call at 500, 1500 and 3500 ms, or at 500 ms with the CANCEL at 1000.
        later_.append({now + 500 + 100 * n, box, invite.toUtf8()});
        if (cancelled) {
            later_.append({now + 1000 + 100 * n, box, Cancel(invite)});
            continue;
        }
        later_.append({now + 1500 + 100 * n, box, invite.toUtf8()});
        later_.append({now + 3500 + 100 * n, box, invite.toUtf8()});
    }
}
