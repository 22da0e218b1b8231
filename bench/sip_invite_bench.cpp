// Cost of one new call offer, from the datagram's bytes to the call event (duplicate memory in
// memory: no settings file), and a burst of offers over loopback. Run: make bench (reports the
// median of several repetitions).
#include "bench/benchmain.h"
#include "monitor/sip/sipclient.h"
#include "testkit/sipmessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUdpSocket>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A SIP client with its duplicate memory in memory alone, counting its call events.
struct Client {
    InMemoryOfferMemory memory;
    SipClient client{memory};
    size_t calls = 0;
    Client() {
        QObject::connect(&client.Offers(), &SipOffers::callOffered, [this] { ++calls; });
    }
};

void BM_NewInviteToCallEvent(benchmark::State& state) {
    Client c;
    quint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray bytes = sample::NumberedInvite(++n);
        state.ResumeTiming();
        c.client.Transport().SIP_UDPSVUDPRead(QString::fromUtf8(bytes));
    }
    if (c.calls != size_t(n))
        state.SkipWithError("an offer made no call event");
    state.counters["calls"] = double(c.calls);
}
BENCHMARK(BM_NewInviteToCallEvent)->Unit(benchmark::kMicrosecond);

// 1,000 distinct offers sent back to back to the listener on loopback; all must arrive in order.
void BM_InviteBurstOverLoopback(benchmark::State& state) {
    Client c;
    QString error;
    c.client.Transport().SetPorts(0, SipClient::kRouterPort);
    if (!c.client.Transport().Listen(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const quint16 port = c.client.Transport().ListenPort();
    QUdpSocket sender;
    constexpr int kBurst = 1000;
    quint64 n = 0;
    for (auto _ : state) {
        c.calls = 0;
        for (int i = 0; i < kBurst; ++i)
            sender.writeDatagram(sample::NumberedInvite(++n), QHostAddress::LocalHost, port);
        QDeadlineTimer deadline(30000);
        while (c.calls < size_t(kBurst) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (c.calls != size_t(kBurst)) {
            state.SkipWithError("offers were lost");
            return;
        }
    }
    state.counters["lost"] = 0;
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_InviteBurstOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
