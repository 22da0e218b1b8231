/*
 * Judges a finished soak: works out how long the box stayed registered, whether calls were lost or
 * handled twice and whether the programs' resources stayed level, prints the figures, then the
 * goals. Time is handled as intervals of SoakClock milliseconds; outages and the gaps after them
 * are cut out of the measured part, and the registrations are compared with what is left. Calls
 * are matched by number and road against the lines the two screens wrote. The goals come last
 * because they draw on the figures gathered before.
 */
#include "bench/soakreport.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

using Interval = std::pair<qint64, qint64>;

// The union of intervals, as sorted, disjoint ones.
QList<Interval> Union(QList<Interval> parts) {
    // Sorting by start means a part can only join the last interval kept. Parts that touch are
    // joined and empty ones dropped: {0,5}, {5,8}, {10,10}, {12,15} give {0,8}, {12,15}.
    std::sort(parts.begin(), parts.end());
    QList<Interval> out;
    for (const Interval& part : parts) {
        if (part.second <= part.first)
            continue;
        if (!out.isEmpty() && part.first <= out.last().second)
            out.last().second = qMax(out.last().second, part.second);
        else
            out.append(part);
    }
    return out;
}

// Expects disjoint intervals, as Union returns them; an overlap would be counted twice.
qint64 Length(const QList<Interval>& parts) {
    qint64 sum = 0;
    for (const Interval& part : parts)
        sum += part.second - part.first;
    return sum;
}

// What lies in both.
QList<Interval> Intersect(const QList<Interval>& a, const QList<Interval>& b) {
    QList<Interval> out;
    for (const Interval& x : a)
        for (const Interval& y : b) {
            const qint64 from = qMax(x.first, y.first), to = qMin(x.second, y.second);
            if (from < to)
                out.append({from, to});
        }
    return Union(out);
}

// The handled calls a screen said: (number, road) with how often.
QMap<std::pair<QString, QString>, int> Handled(const QString& said) {
    // The lookbehind leaves out lines about a missed call. A line with "call from 0100000001 to x
    // by sip:" adds one under (0100000001, sip), so a second such line makes the count 2.
    static const QRegularExpression line(
        QStringLiteral("(?<!missed )call from (\\d+) to \\S+ by (\\w+):"));
    QMap<std::pair<QString, QString>, int> handled;
    for (auto it = line.globalMatch(said); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ++handled[{m.captured(1), m.captured(2)}];
    }
    return handled;
}

bool Goal(bool met, const char* what) {
    std::printf("  [%s] %s\n", met ? "met" : "MISSED", what);
    return met;
}

} // namespace

bool ReportSoak(const SoakRun& run) {
    const double minutes = (run.endMs - run.startMs) / 60000.0;
    std::printf("soak: %.1f minutes measured, %lld outages of the router, %d address changes\n",
                minutes, qlonglong(run.outages.size()), run.addressSwaps);

    // The registration as the router saw it: each one lasts its granted seconds; an outage ends
    // every registration the router held.
    QList<Interval> down, registered;
    // An outage still open at the end counts up to endMs.
    for (const SoakRouter::Outage& o : run.outages)
        down.append({o.fromMs, o.toMs < 0 ? run.endMs : o.toMs});
    down = Union(down);
    for (const SoakRouter::Registration& r : run.registrations) {
        if (!r.contact.contains("sip:" + run.boxUser + "@"))
            continue;
        // A registration at 10000 would last to 14000, but an outage from 12000 ends it there.
        // Renewals made before the end overlap it and are merged by Union below.
        qint64 until = r.atMs + SoakRouter::kGrantedSec * 1000;
        for (const Interval& d : down)
            if (d.first >= r.atMs)
                until = qMin(until, d.first);
        registered.append({r.atMs, qMin(until, run.endMs)});
    }
    registered = Union(registered);
    // The gap after each return: until the first registration after it.
    QList<Interval> gaps;
    qint64 longestGap = 0;
    std::printf("  router returns and the box registered again after:");
    for (const SoakRouter::Outage& o : run.outages) {
        if (o.toMs < 0)
            continue;
        // Stays at endMs when the box did not come back, so the gap then runs to the end of the
        // run. The registrations are in time order, so the first match is the earliest.
        qint64 back = run.endMs;
        for (const SoakRouter::Registration& r : run.registrations)
            if (r.atMs >= o.toMs && r.contact.contains("sip:" + run.boxUser + "@")) {
                back = r.atMs;
                break;
            }
        gaps.append({o.toMs, back});
        longestGap = qMax(longestGap, back - o.toMs);
        std::printf(" %.2f s%s", (back - o.toMs) / 1000.0, o.sipOnly ? " (SIP restart)" : "");
    }
    std::printf("\n");
    const QList<Interval> whole = {{run.startMs, run.endMs}};
    QList<Interval> upParts = whole;
    for (const Interval& d : Union(down + gaps)) { // whole minus outages and return gaps
        QList<Interval> next;
        for (const Interval& u : upParts) {
            if (d.second <= u.first || d.first >= u.second) {
                next.append(u);
                continue;
            }
            // A cut inside a piece leaves both ends: {0,100} less {40,50} becomes {0,40} and
            // {50,100}. A cut that covers the piece leaves nothing.
            if (d.first > u.first)
                next.append({u.first, d.first});
            if (d.second < u.second)
                next.append({d.second, u.second});
        }
        upParts = next;
    }
    const qint64 up = Length(upParts);
    // A registration from before startMs counts only from startMs on, as upParts begins there.
    const qint64 held = Length(Intersect(registered, upParts));
    // With no time up the share is 0, which misses the goal. Ten minutes up allow 600 ms
    // unregistered at 99.9 %.
    const double share = up > 0 ? 100.0 * double(held) / double(up) : 0;
    std::printf("  registered %.3f %% of the %.1f minutes the router was up (outside its outages "
                "and the returns above)\n",
                share, up / 60000.0);

    // Every call once, by each road it was sent by.
    const auto box = Handled(run.boxSaid), desk = Handled(run.deskSaid);
    int sent[3] = {0, 0, 0}, lost = 0, doubled = 0, relayedCopies = 0, copiesTwice = 0, stale = 0;
    const auto expect = [&](const QMap<std::pair<QString, QString>, int>& handled,
                            const QString& number, const char* road) {
        // An absent key reads as 0. Both tallies rise by at most one per call and screen: a call
        // handled three times still adds one to doubled.
        const int times = handled.value({number, QString::fromLatin1(road)});
        lost += times == 0;
        doubled += times > 1;
    };
    for (const SoakCalls::Call& call : run.calls) {
        switch (call.kind) {
        case SoakCalls::Kind::Sip:
            ++sent[0];
            if (call.stale)
                ++stale; // to where the box was: not its to take
            else
                expect(box, call.number, "sip");
            break;
        case SoakCalls::Kind::Syslog:
            ++sent[1];
            // Both screens must say a syslog call, so one that neither handled adds 2 to lost.
            expect(box, call.number, "syslog");
            expect(desk, call.number, "syslog");
            break;
        case SoakCalls::Kind::Relay:
            ++sent[2];
            expect(desk, call.number, "relay");
            break;
        }
        // The box relays what it handled while logged in: the desk takes each once at most.
        if (call.kind != SoakCalls::Kind::Relay) {
            // A missing copy is not held against the run, only a second one. Relay calls are left
            // out because for them this same key is the call itself.
            const int copies = desk.value({call.number, QStringLiteral("relay")});
            relayedCopies += copies > 0;
            copiesTwice += copies > 1;
        }
    }
    for (auto it = box.cbegin(); it != box.cend(); ++it)
        doubled += it.key().second == QLatin1String("relay"); // the box never takes the relay
    std::printf("  calls: %d by SIP (%d more the router could not offer), %d by syslog, %d by "
                "relay; the box relayed %d of its calls to the desk\n",
                sent[0], run.notOffered, sent[1], sent[2], relayedCopies);
    std::printf("  calls lost: %d, handled twice by one road: %d; offered to an address the box "
                "had left, before it registered from its new one: %d\n",
                lost, doubled + copiesTwice, stale);
    std::printf("  call e-mails received by the SMTP peer: %d\n", run.mailsReceived);

    bool met = true;
    std::printf("  resources (after the first %.0f s):\n", run.warmupMs / 1000.0);
    bool flat = true, steady = true;
    for (const ProcessSampler* s : run.samplers) {
        const auto rss = s->Range(&ProcessSampler::Sample::rssKib, run.warmupMs);
        const auto files = s->Range(&ProcessSampler::Sample::files, run.warmupMs);
        const auto threads = s->Range(&ProcessSampler::Sample::threads, run.warmupMs);
        std::printf("    %s: resident %lld-%lld KiB (slope %+.1f KiB/min), open files %lld-%lld "
                    "(%+.2f/min), threads %lld-%lld (%+.2f/min), %lld samples\n",
                    qPrintable(s->Name()), qlonglong(rss.first), qlonglong(rss.second),
                    s->SlopePerMinute(&ProcessSampler::Sample::rssKib, run.warmupMs),
                    qlonglong(files.first), qlonglong(files.second),
                    s->SlopePerMinute(&ProcessSampler::Sample::files, run.warmupMs),
                    qlonglong(threads.first), qlonglong(threads.second),
                    s->SlopePerMinute(&ProcessSampler::Sample::threads, run.warmupMs),
                    qlonglong(s->Samples().size()));
        // The spread between highest and lowest is judged, not the slope, which is only printed: a
        // rise that falls back later counts too.
        flat = flat && rss.second - rss.first <= 2048;
        // A call e-mail's connection or a lookup comes and goes: what must not rise is the floor,
        // the fewest in the last third against the fewest in the first third.
        const qint64 third = (run.endMs - run.warmupMs) / 3;
        const auto lowest = [&](auto field, qint64 from, qint64 to) {
            qint64 low = std::numeric_limits<qint64>::max();
            for (const ProcessSampler::Sample& x : s->Samples())
                if (x.atMs >= from && x.atMs <= to)
                    low = qMin<qint64>(low, x.*field);
            return low;
        };
        for (auto field : {&ProcessSampler::Sample::files, &ProcessSampler::Sample::threads}) {
            const qint64 early = lowest(field, run.warmupMs, run.warmupMs + third);
            const qint64 late = lowest(field, run.endMs - third, run.endMs);
            // One more than early on is let pass. Once a program misses, steady stays false
            // whatever the next one shows.
            steady = steady && late - early <= 1;
        }
    }
    // Only printed, no goal rests on it: 30 ms used in 120000 ms of quiet gives 15.0 per minute.
    for (auto it = run.quietCpuMs.cbegin(); it != run.quietCpuMs.cend(); ++it)
        std::printf("    %s: %.1f ms CPU per quiet minute (%.0f s quiet in all)\n",
                    qPrintable(it.key()),
                    run.quietMs > 0 ? it.value() * 60000.0 / double(run.quietMs) : 0.0,
                    run.quietMs / 1000.0);
    bool bounded = true;
    std::printf("  files:\n");
    for (auto it = run.files.cbegin(); it != run.files.cend(); ++it) {
        std::printf("    %s: %lld bytes\n", qPrintable(it.key()), qlonglong(it.value()));
        // Matches anywhere in the name, so a turned-over log with a suffix after .log gets the
        // larger limit too.
        const bool log = it.key().contains(".log");
        bounded = bounded && it.value() < (log ? 5 * 1024 * 1024 : 1024 * 1024);
    }
    std::printf("goals:\n");
    // With &= each Goal runs and prints its line even after an earlier miss; && would stop at the
    // first.
    met &= Goal(share >= 99.9, "registered at least 99.9 % of the time the router is up");
    const bool backInTime =
        Goal(longestGap <= 2000, run.timesRequired ? "registered again within 2 s of each "
                                                     "return of the router"
                                                   : "registered again within 2 s of each "
                                                     "return of the router (said, not "
                                                     "required in a test)");
    // When times are not required a late return is still printed as MISSED, but leaves the result
    // alone.
    met &= backInTime || !run.timesRequired;
    met &= Goal(lost == 0 && doubled + copiesTwice == 0, "no call lost or handled twice");
    met &= Goal(flat, "resident memory flat within 2 MiB");
    met &= Goal(steady, "no growth in open files or threads");
    met &= Goal(bounded, "every file bounded (the SIP log turned over at 4 MiB, others small)");
    return met;
}
