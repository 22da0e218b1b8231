// One call through the call handling with a full call log (1,000 lines) and a large address
// book (3,000 entries), action "call file": balloon, icon, log rewrite, counter and file.
// Run: make bench.
#include "bench/benchmain.h"
#include "common/textfile.h"
#include "monitor/app/controller.h"
#include "monitor/store/regstore.h"
#include "testkit/callinjector.h"
#include "testkit/tempprofile.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_IncomingCallFullLogLargeBook(benchmark::State& state) {
    TempProfile profile;

    QStringList book, log;
    for (int i = 0; i < 3000; ++i)
        book.append(QStringLiteral("03%1,取引先%2").arg(i, 8, 10, QLatin1Char('0')).arg(i));
    for (int i = 0; i < 1000; ++i)
        log.append(QStringLiteral("26/12/17 10:00:00,03%1").arg(i, 8, 10, QLatin1Char('0')));
    WriteTextFile("address.lst", book, TextEncoding::Cp932);
    WriteTextFile("history.txt", log);
    RegWriteString("Domain", "127.0.0.1");
    RegWriteBool("HistoryFile", true);
    RegWriteInteger("EventMode", 0);

    {
        RingWatchController controller;
        CallInjector calls; // each call as any source hands it on
        controller.AddSource(calls);
        bool handled = false;
        QObject::connect(&controller.Calls(), &CallPipeline::callHandled,
                         [&handled](const CallEvent& call) { handled = call.handled; });
        controller.options.ports.sipListen = 0;
        controller.options.ports.syslog = 0;
        controller.options.ports.relay = 0;
        controller.Start({QStringLiteral("RingWatch")});
        int n = 0;
        for (auto _ : state) {
            const QString number = QStringLiteral("03%1").arg(n++ % 3000, 8, 10, QLatin1Char('0'));
            handled = false;
            calls.Ring(number, QStringLiteral("0501234567"));
            if (!handled)
                state.SkipWithError("the call was not handled");
        }
    }
}
BENCHMARK(BM_IncomingCallFullLogLargeBook)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
