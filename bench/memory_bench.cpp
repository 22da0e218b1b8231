// Resident memory of the real RingWatch, logged in to a registrar (Kamailio) after one call:
// once with --headless, once with its windows (offscreen platform). Runs in a network namespace
// of its own (needs root, as in CI), where the fixed ports 5060 and 5983 are free.
// Run: make bench.
#include "bench/benchmain.h"
#include "testkit/kamailio.h"
#include "testkit/netns.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

// VmRSS of a process in MiB, and how much of it is shared libraries and other files.
struct Resident {
    double total = -1, files = -1;
};

Resident ResidentOf(qint64 pid) {
    Resident r;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const double kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble();
        if (line.startsWith("VmRSS:"))
            r.total = kib / 1024.0;
        if (line.startsWith("RssFile:"))
            r.files = kib / 1024.0;
    }
    return r;
}

void Measure(benchmark::State& state, const QStringList& arguments) {
    const std::string why = EnterTestNetwork({LanAdapter()});
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    KamailioRegistrar registrar;
    QString error;
    if (KamailioRegistrar::Binary().isEmpty() ||
        !registrar.Start(5060, "bench.local", "pw-bench", &error)) {
        state.SkipWithError(qPrintable("no registrar: " + error));
        return;
    }
    RingWatchProcess ringwatch;
    ringwatch.SetSetting("Domain", "127.0.0.1");
    ringwatch.SetSetting("Password", "pw-bench");
    ringwatch.SetSetting("AutoConnect", 1);
    ringwatch.SetSetting("HistoryFile", 1);
    Resident after;
    for (auto _ : state) {
        ringwatch.Start(arguments);
        if (!WaitUntil([&] { return ringwatch.output().contains("logged in to"); }, 15000)) {
            state.SkipWithError("RingWatch did not log in");
            return;
        }
        UdpPeer caller;
        caller.sendTo(registrar.port(),
                      sample::CallerInvite(registrar.port(), caller.port(), sample::kCaller,
                                           QStringLiteral("membench")));
        if (!WaitUntil([&] { return QFile::exists(QDir(ringwatch.home()).filePath("data.txt")); },
                       10000)) {
            state.SkipWithError("the call was not handled");
            return;
        }
        SpinEvents(2000); // settled
        after = ResidentOf(ringwatch.process().processId());
        ringwatch.Stop();
    }
    state.counters["rss_MiB"] = after.total;
    state.counters["rss_files_MiB"] = after.files;
}

// The budget of a run without windows: 15 MiB (a full SIP phone needs about 7.5).
constexpr double kHeadlessBudgetMiB = 15.0;

void BM_ResidentHeadlessAfterOneCall(benchmark::State& state) {
    Measure(state, {QStringLiteral("--headless")});
    if (state.counters["rss_MiB"] > kHeadlessBudgetMiB)
        state.SkipWithError("over the 15 MiB budget of a run without windows");
}
BENCHMARK(BM_ResidentHeadlessAfterOneCall)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ResidentWindowedAfterOneCall(benchmark::State& state) {
    Measure(state, {});
}
BENCHMARK(BM_ResidentWindowedAfterOneCall)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
