/*
 * Numbers the benchmark's calls, offers them at a steady pace and turns what came of them into
 * times, tallies and printed lines. The caller's number ties this together: the Call-ID is built
 * from it, so the capture can find a call's INVITE, and its first three digits tell which
 * measurement the call belongs to.
 */
#include "bench/mqttbenchcalls.h"

#include "bench/latencystats.h"
#include "bench/mqttscreens.h"
#include "testkit/invitecapture.h"
#include "testkit/netns.h"
#include "testkit/wait.h"

#include <QElapsedTimer>
#include <QSet>
#include <cstdio>

// Number(3, 12) is 0930000012. The part must stay a single digit, as Count takes the first three
// characters for the prefix.
QString Number(int part, int i) {
    return QStringLiteral("09%1%2").arg(part).arg(i, 7, 10, QChar(u'0'));
}

QByteArray CallId(const QString& number) {
    return number.toLatin1() + "@bench";
}

void OfferPaced(UdpPeer& router, const QStringList& numbers, int gapMs) {
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        WaitUntil([&] { return clock.elapsed() >= i * gapMs; }, gapMs + 1000);
        OfferCall(router, numbers[i], CallId(numbers[i]));
    }
}

bool SetRelayReachable(bool reachable) {
    static bool now = false; // the namespace starts without one
    // Deleting a default route that is not there makes ip fail, so a request that changes nothing
    // ends here.
    if (now == reachable)
        return true;
    now = reachable;
    return RunIp(reachable ? QStringList{"route", "replace", "default", "dev", "v0"}
                           : QStringList{"route", "del", "default"});
}

std::optional<double> SinceInvite(const InviteCapture& capture, const QString& number, qint64 at) {
    qint64 arrived = 0;
    WaitUntil(
        [&] { return (arrived = capture.FirstArrival(MqttScreen::kSipPort, CallId(number))) != 0; },
        1000);
    if (!arrived || !at)
        return std::nullopt;
    // Both times are in nanoseconds: 1,500,000 apart gives 1.5.
    return double(at - arrived) / 1e6;
}

Tally Count(const QMap<QString, int>& handled, const QStringList& expected, int part) {
    Tally t;
    const QSet<QString> wanted(expected.begin(), expected.end());
    for (const QString& number : expected) {
        const int n = handled.value(number);
        (n == 1 ? t.once : n == 0 ? t.missing : t.doubled) += 1;
    }
    // Calls of other parts in the same output, such as warm-up calls from 092 numbers while part 3
    // is counted, are no strays. A stray handled twice adds two.
    const QString prefix = Number(part, 0).left(3);
    for (auto it = handled.cbegin(); it != handled.cend(); ++it)
        if (it.key().startsWith(prefix) && !wanted.contains(it.key()))
            t.strays += it.value();
    return t;
}

QString Said(const Tally& t, qsizetype of) {
    return QStringLiteral("%1 of %2 once, %3 missing, %4 doubled, %5 not its own")
        .arg(t.once)
        .arg(of)
        .arg(t.missing)
        .arg(t.doubled)
        .arg(t.strays);
}

void Row(const char* what, const std::vector<double>& ms, const QString& after) {
    std::printf("    %-42s median %7.3f ms, p90 %7.3f ms (n=%zu)%s\n", what, Median(ms), P90(ms),
                ms.size(), qPrintable(after));
}
