#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class InviteCapture;
class UdpPeer;

// The calls of the MQTT benchmark: who calls, how they are offered and timed, how they are
// counted and printed.

// A caller of its own for every call of the run (part: which measurement), so that no two are
// one call to a listener.
QString Number(int part, int i);
QByteArray CallId(const QString& number);

// The router offers the calls `gapMs` apart, on a clock of their own (a late one does not push
// the rest back).
void OfferPaced(UdpPeer& router, const QStringList& numbers, int gapMs);

// The publisher's relay broadcast (255.255.255.255) has a way out only with a default route;
// without one its send fails at once and nobody hears it. False when `ip` failed.
bool SetRelayReachable(bool reachable);

// From the INVITE of the number's call reaching the publisher to `at` (RealNow()), in
// milliseconds; nothing when either is missing.
std::optional<double> SinceInvite(const InviteCapture& capture, const QString& number, qint64 at);

// How the calls of a list were handled: each once, not at all, or more than once; and calls of
// the same part that were not on the list.
struct Tally {
    int once = 0, missing = 0, doubled = 0, strays = 0;
};
Tally Count(const QMap<QString, int>& handled, const QStringList& expected, int part);
QString Said(const Tally& t, qsizetype of);

// One line of times: median and p90, and what follows.
void Row(const char* what, const std::vector<double>& ms, const QString& after = QString());
