// The whole call path, with a SIP phone beside it for scale. In a network namespace of its own:
// Kamailio as the router, the real RingWatch (--headless, extension 3, call file and call log on,
// a 1,000-line call log and a 3,000-entry address book) and baresip (extension 4, never
// answering). A caller in this program rings each in turn through Kamailio and cancels each call.
// Per call: from the INVITE reaching the callee's port (a packet socket's kernel time on lo) to
// data.txt renamed into place (inotify) for RingWatch, and to the "Incoming call" line (its
// output pipe) for baresip. Then 1,000 INVITEs back to back straight at RingWatch's port (and,
// with --burst-via-kamailio, through Kamailio, which repeats each one it gets no answer to), and
// a shorter run under strace for the settings-file writes and syncs each call costs.
// Needs root, kamailio and baresip (baresip-core), and strace for the writes; skips with a
// message otherwise.
// Run: ./build/bench/call_path_bench [--calls N] [--burst N] [--traced N] [--burst-via-kamailio]
//      [--keep-trace FILE]
#include "bench/latencystats.h"
#include "bench/tracecounts.h"
#include "testkit/baresippeer.h"
#include "testkit/files.h"
#include "testkit/invitecapture.h"
#include "testkit/kamailio.h"
#include "testkit/netns.h"
#include "testkit/realclock.h"
#include "testkit/renamewatch.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/sipcaller.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr quint16 kRouterPort = 5060;    // RingWatch logs in there, whatever its settings
constexpr quint16 kRingWatchPort = 5983; // where RingWatch listens for offers
constexpr quint16 kPhonePort = 5084;     // where baresip listens
const QString kRealm = QStringLiteral("ringwatch.test");
const QString kPassword = QStringLiteral("pw-bench"); // Kamailio takes it for any user
const QByteArray kKnownNumber = "0312345678";         // the last entry of the address book

QByteArray BookNumber(int i) {
    return "0901" + QByteArray::number(i).rightJustified(6, '0');
}

// The running count on a call file's second line.
int CountIn(const QString& callFile) {
    return callFile.split(QStringLiteral("\r\n")).value(1).toInt();
}

int CallCount(const QString& home) {
    return CountIn(ReadFile(home + "/data.txt"));
}

// The profile a long-used RingWatch has: settings for extension 3 at Kamailio, the call file
// and the call log on, a full call log and a large address book in its working folder.
void PrepareProfile(RingWatchProcess& ringwatch) {
    ringwatch.SetSetting("Domain", "127.0.0.1");
    ringwatch.SetSetting("Naisen", "3");
    ringwatch.SetSetting("UserId", "0003");
    ringwatch.SetSetting("Password", kPassword);
    ringwatch.SetSetting("AutoConnect", 1);
    ringwatch.SetSetting("HistoryFile", 1);
    ringwatch.SetSetting("EventMode", 0);
    QByteArray book;
    for (int i = 0; i < 2999; ++i)
        book += BookNumber(i) + ",顧客 " + QByteArray::number(i) + "\r\n";
    book += kKnownNumber + ",山田 太郎\r\n";
    QByteArray log;
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < 1000; ++i)
        log += start.addSecs(i * 2000).toString(QStringLiteral("yy/MM/dd HH:mm:ss")).toUtf8() +
               ',' + BookNumber(i * 3) + "\r\n";
    const QDir home(ringwatch.home());
    WriteFile(home.filePath("address.lst"), book);
    WriteFile(home.filePath("history.txt"), log);
}

bool StartRingWatch(RingWatchProcess& ringwatch, int timeoutMs) {
    return ringwatch.Start({"--headless"}) &&
           WaitUntil([&] { return ringwatch.output().contains("logged in to 127.0.0.1"); },
                     timeoutMs);
}

int Skip(const char* why) {
    std::printf("call_path_bench: skipped: %s\n", why);
    return 0;
}

int Fail(const QString& why) {
    std::printf("call_path_bench: FAILED: %s\n", qPrintable(why));
    return 1;
}

// One call to the extension, cancelled once the callee has shown it: milliseconds from the
// INVITE reaching the callee's port to the reaction `reactedAt` waits for (none in time: none).
// Kamailio keeps repeating an offer that got no answer at all (RingWatch's) until its timer
// ends, CANCEL or not; a callee that rings ends its call with 487, which is waited for.
std::optional<double> TimedCall(SipCaller& caller, const InviteCapture& capture,
                                const QByteArray& extension, quint16 port, const QByteArray& callId,
                                const std::function<qint64()>& reactedAt, bool awaitEnd) {
    caller.Invite(extension, kKnownNumber, callId);
    qint64 reacted = 0, arrived = 0;
    caller.Await(5000, [&] { return (reacted = reactedAt()) != 0; });
    caller.Await(1000, [&] { return (arrived = capture.FirstArrival(port, callId)) != 0; });
    caller.Cancel(callId);
    if (awaitEnd)
        caller.Await(3000, [&] { return caller.call(callId).lastStatus >= 300; });
    if (!reacted || !arrived)
        return std::nullopt;
    return double(reacted - arrived) / 1e6;
}

// `burst` INVITEs back to back for RingWatch, each a new call from a number of the address
// book: sent straight to its port, each once, as the router hands them on; or through Kamailio,
// which repeats each unanswered one for about 32 s. Prints whether every one made its call.
void RunBurst(SipCaller& caller, const InviteCapture& capture, const RenameWatch& callFile,
              RingWatchProcess& ringwatch, int burst, int round, bool viaKamailio) {
    const int countBefore = CallCount(ringwatch.home());
    const int datagramsBefore = capture.Datagrams(kRingWatchPort);
    std::vector<QByteArray> ids, numbers;
    for (int i = 0; i < burst; ++i) {
        ids.push_back("burst" + QByteArray::number(round) + "-" + QByteArray::number(i) + "@bench");
        numbers.push_back(BookNumber((round * burst + i) % 2999));
    }
    const size_t eventsBefore = size_t(callFile.size());
    if (viaKamailio) {
        for (int i = 0; i < burst; ++i)
            caller.Invite("3", numbers[size_t(i)], ids[size_t(i)]);
        // As a caller does: an INVITE that got no answer at all is sent again after 500 ms.
        const auto unanswered = [&] {
            return std::count_if(ids.begin(), ids.end(), [&](const QByteArray& id) {
                return caller.call(id).lastStatus == 0;
            });
        };
        for (int repeat = 0; repeat < 8; ++repeat) {
            if (caller.Await(500, [&] { return unanswered() == 0; }))
                break;
            for (const QByteArray& id : ids)
                if (caller.call(id).lastStatus == 0)
                    caller.Repeat(id);
        }
    } else {
        UdpPeer router;
        for (int i = 0; i < burst; ++i) {
            const QString number = QString::fromLatin1(numbers[size_t(i)]);
            const QString id = QString::fromLatin1(ids[size_t(i)]);
            router.sendTo(kRingWatchPort,
                          sample::RouterInvite("\"" + number + "\" <sip:" + number + "@127.0.0.1>",
                                               QStringLiteral("<sip:3@127.0.0.1>"),
                                               "z9hG4bK" + id.section(u'@', 0, 0), id)
                              .toUtf8());
        }
    }
    const int target = countBefore + burst;
    const auto lastRename = [&]() -> qint64 {
        const std::vector<RenameWatch::Event> events = callFile.events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (CountIn(events[i].text) >= target)
                return events[i].at;
        return 0;
    };
    caller.Await(120000, [&] { return lastRename() != 0; });
    // Through Kamailio: until its repeats end (each offer answered 408 by Kamailio at last).
    caller.Await(60000, [&] {
        return !viaKamailio || std::all_of(ids.begin(), ids.end(), [&](const QByteArray& id) {
            return caller.call(id).lastStatus >= 300;
        });
    });
    qint64 first = 0, last = 0;
    int reached = 0;
    for (const QByteArray& id : ids) {
        const qint64 at = capture.FirstArrival(kRingWatchPort, id);
        if (!at)
            continue;
        ++reached;
        first = first ? std::min(first, at) : at;
        last = std::max(last, at);
    }
    // The call log is written behind the calls: wait for it to hold them (bounded).
    const int expected = std::min(burst, 1000);
    QSet<QString> burstNumbers;
    for (const QByteArray& number : numbers)
        burstNumbers.insert(QString::fromLatin1(number));
    QStringList log;
    QSet<QString> logged;
    caller.Await(30000, [&] {
        log = ringwatch.history();
        logged.clear();
        for (const QString& line : log.mid(std::max<qsizetype>(0, log.size() - expected)))
            if (burstNumbers.contains(line.section(u',', 1)))
                logged.insert(line.section(u',', 1));
        return logged.size() >= expected;
    });
    const qint64 done = lastRename();
    std::printf("  burst of %d INVITEs back to back, %s: call count +%d, history.txt %lld lines "
                "(%lld distinct burst numbers among its last %d)\n",
                burst, viaKamailio ? "through Kamailio" : "straight to port 5983",
                CallCount(ringwatch.home()) - countBefore, qlonglong(log.size()),
                qlonglong(logged.size()), expected);
    std::printf("    %d of %d reached port %d (%d INVITE datagrams there, repeats included); the "
                "last %.3f s after the first\n",
                reached, burst, int(kRingWatchPort),
                capture.Datagrams(kRingWatchPort) - datagramsBefore, double(last - first) / 1e9);
    if (done)
        std::printf(
            "    call file with count +%d %.3f s after the first INVITE reached RingWatch\n", burst,
            double(done - first) / 1e9);
    else
        std::printf("    the call count never reached +%d\n", burst);
    std::printf("    RingWatch still running: %s\n",
                ringwatch.process().state() == QProcess::Running ? "yes" : "NO");
}

// The process strace started (RingWatch itself), so that it is the one told to end.
pid_t TracedChild(qint64 stracePid) {
    const QString children =
        ReadFile(QStringLiteral("/proc/%1/task/%1/children").arg(stracePid)).trimmed();
    return pid_t(children.section(u' ', 0, 0).toLongLong());
}

// Calls to RingWatch alone under strace, a pause after each so that what a call leaves for
// later is done before the next: per call, the settings file's replacements and every sync.
bool TracedRun(SipCaller& caller, const InviteCapture& capture, const QString& strace, int traced,
               const QString& keptTrace) {
    QTemporaryDir traceDir;
    const QString trace = traceDir.filePath("trace");
    RingWatchProcess ringwatch({strace, "-f", "-ttt", "-y", "-e",
                                "trace=rename,renameat,renameat2,fsync,fdatasync,openat", "-o",
                                trace});
    PrepareProfile(ringwatch);
    if (!StartRingWatch(ringwatch, 30000)) {
        std::printf("  RingWatch under strace did not log in:\n%s\n",
                    qPrintable(ringwatch.output()));
        return false;
    }
    RenameWatch callFile(ringwatch.home(), QStringLiteral("data.txt"));
    caller.Settle(2000);
    const double from = double(RealNow()) / 1e9;
    for (int i = 0; i < traced; ++i) {
        const int before = callFile.size();
        const auto reacted = [&]() -> qint64 {
            const std::vector<RenameWatch::Event> events = callFile.events();
            return int(events.size()) > before ? events[size_t(before)].at : 0;
        };
        TimedCall(caller, capture, "3", kRingWatchPort, "traced" + QByteArray::number(i) + "@bench",
                  reacted, false);
        caller.Settle(1000);
    }
    caller.Settle(2000);
    const double to = double(RealNow()) / 1e9;
    if (const pid_t child = TracedChild(ringwatch.process().processId()); child > 0)
        ::kill(child, SIGTERM);
    ringwatch.WaitForExit(15000);
    ringwatch.Stop();
    if (!keptTrace.isEmpty()) {
        QFile::remove(keptTrace);
        QFile::copy(trace, keptTrace);
    }
    const TraceCounts c = CountTrace(trace, from, to, ringwatch.home());
    QStringList bySync;
    for (auto it = c.syncsFor.cbegin(); it != c.syncsFor.cend(); ++it)
        if (it.value())
            bySync.append(QStringLiteral("%1 %2").arg(it.key()).arg(double(it.value()) / traced));
    std::printf("  per call (%d traced, %d call files written): RingWatch.conf replaced %.2f "
                "times; fsync+fdatasync %.2f (for %s); files opened for writing %.2f\n",
                traced, callFile.size(), double(c.settingsReplaced) / traced,
                double(c.syncs) / traced, qPrintable(bySync.join(QStringLiteral(", "))),
                double(c.openedToWrite) / traced);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int calls = 30, burst = 1000, traced = 10;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--calls"))
            calls = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--burst"))
            burst = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--traced"))
            traced = args[i + 1].toInt();
    }
    const bool viaKamailio = args.contains(QLatin1String("--burst-via-kamailio"));
    const qsizetype keep = args.indexOf(QLatin1String("--keep-trace"));
    const QString keptTrace = keep > 0 ? args.value(keep + 1) : QString();

    if (::geteuid() != 0)
        return Skip("needs root (a network namespace and a packet socket)");
    if (KamailioRegistrar::Binary().isEmpty())
        return Skip("kamailio is not installed");
    if (BaresipPeer::Binary().isEmpty())
        return Skip("baresip is not installed (baresip-core)");
    // The fixed ports (5060, 5983) are this run's alone, whatever else runs on the machine.
    const std::string network = EnterTestNetwork({LanAdapter()});
    if (!network.empty())
        return Skip(network.c_str());

    KamailioRegistrar registrar;
    QString error;
    if (!registrar.Start(kRouterPort, kRealm, kPassword, &error))
        return Fail(error);
    InviteCapture capture;
    if (!capture.Start({kRingWatchPort, kPhonePort}, &error))
        return Fail(error);

    BaresipPeer phone;
    if (!phone.Start("4", kPhonePort, kPassword, &error))
        return Fail(error);
    if (!WaitUntil([&] { return !phone.Lines("200 OK").empty(); }, 10000))
        return Fail("baresip did not register:\n" + QString::fromUtf8(phone.Output()));

    auto ringwatch = std::make_unique<RingWatchProcess>();
    PrepareProfile(*ringwatch);
    if (!StartRingWatch(*ringwatch, 15000))
        return Fail("RingWatch did not log in:\n" + ringwatch->output());
    const QString home = ringwatch->home();
    RenameWatch callFile(home, QStringLiteral("data.txt"));
    if (!callFile.watching())
        return Fail("cannot watch " + home);
    SipCaller caller(kRouterPort);
    caller.Settle(1000); // what the log-in started settles first

    // Both callees in turn, a pause after each call; the first rounds warm up.
    constexpr int kWarmUp = 2;
    std::vector<double> ringwatchMs, phoneMs;
    int missed = 0;
    for (int i = 0; i < kWarmUp + calls; ++i) {
        const int renamesBefore = callFile.size();
        const auto ringwatchReacted = [&]() -> qint64 {
            const std::vector<RenameWatch::Event> events = callFile.events();
            return int(events.size()) > renamesBefore ? events[size_t(renamesBefore)].at : 0;
        };
        const std::optional<double> a =
            TimedCall(caller, capture, "3", kRingWatchPort, "rw" + QByteArray::number(i) + "@bench",
                      ringwatchReacted, false);
        caller.Settle(200);

        const size_t ringsBefore = phone.Lines("Incoming call").size();
        const auto phoneReacted = [&]() -> qint64 {
            const auto rings = phone.Lines("Incoming call");
            return rings.size() > ringsBefore ? rings[ringsBefore].first : 0;
        };
        const std::optional<double> b =
            TimedCall(caller, capture, "4", kPhonePort, "bs" + QByteArray::number(i) + "@bench",
                      phoneReacted, true);
        caller.Settle(200);
        missed += !a + !b;
        if (i < kWarmUp)
            continue;
        if (a)
            ringwatchMs.push_back(*a);
        if (b)
            phoneMs.push_back(*b);
    }
    const QStringList callFileLines = ReadFile(home + "/data.txt").split(QStringLiteral("\r\n"));
    std::printf("call_path_bench: %d calls to each callee (after %d warm-up), INVITE reaching the "
                "callee's port -> its reaction; the bench's own inotify/pipe wake-up is in both\n",
                calls, kWarmUp);
    std::printf("  RingWatch data.txt renamed into place: median %.3f ms, p90 %.3f ms (n=%zu)\n",
                Median(ringwatchMs), P90(ringwatchMs), ringwatchMs.size());
    std::printf("  baresip \"Incoming call\" printed:      median %.3f ms, p90 %.3f ms (n=%zu)\n",
                Median(phoneMs), P90(phoneMs), phoneMs.size());
    std::printf("  ratio baresip/RingWatch: median %.2f, p90 %.2f\n",
                Median(phoneMs) / Median(ringwatchMs), P90(phoneMs) / P90(ringwatchMs));
    std::printf("  calls without a reaction in 5 s: %d; call file now: %s\n", missed,
                qPrintable(callFileLines.mid(0, 2).join(u'|')));
    std::fflush(stdout);
    phone.Stop();

    // Kamailio repeats every unanswered offer for about 32 s, and RingWatch knows an offer for a
    // repeat only among its last 256: the calls so far end before the next step.
    const auto allEnded = [&] {
        return caller.Await(60000, [&] {
            for (const auto& [id, call] : caller.calls())
                if (call.lastStatus < 300)
                    return false;
            return true;
        });
    };
    allEnded();
    if (burst > 0)
        RunBurst(caller, capture, callFile, *ringwatch, burst, 0, false);
    if (burst > 0 && viaKamailio)
        RunBurst(caller, capture, callFile, *ringwatch, burst, 1, true);
    std::fflush(stdout);
    allEnded();        // the traced RingWatch has a duplicate memory of its own
    ringwatch.reset(); // frees its port for the traced run

    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (traced > 0 && strace.isEmpty())
        std::printf("  strace is not installed: no count of writes and syncs\n");
    else if (traced > 0 && !TracedRun(caller, capture, strace, traced, keptTrace))
        return 1;
    return 0;
}
