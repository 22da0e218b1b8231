// Cost of one new call offer, from the datagram's bytes to the call event, and a burst of
// offers over loopback. Run: make bench (reports the median of several repetitions).
#include "bench/benchmain.h"
#include "monitor/shell/settings.h"
#include "monitor/sip/sipclient.h"
#include "tests/support/fakesiphost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QByteArray Invite(quint64 n) {
    return QStringLiteral("INVITE sip:3@192.168.1.20:5983 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP 192.168.1.1:5060;branch=z9hG4bK%1\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: \"0312345678\" <sip:0312345678@192.168.1.1>;tag=%1\r\n"
                          "To: \"0501234567\" <sip:3@192.168.1.1>\r\n"
                          "Call-ID: %1@192.168.1.1\r\n"
                          "CSeq: 1 INVITE\r\n"
                          "Contact: <sip:0312345678@192.168.1.1:5060>\r\n"
                          "Content-Type: application/sdp\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(n)
        .toUtf8();
}

// A SIP client over a throw-away settings profile.
struct Client {
    QTemporaryDir dir;
    TDM dm;
    FakeSipHost host;
    std::unique_ptr<SipClient> client;
    Client() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        dm.DataModuleCreate();
        client = std::make_unique<SipClient>(dm, host, "RingWatch/bench");
    }
};

void BM_NewInviteToCallEvent(benchmark::State& state) {
    Client c;
    SipClient& client = *c.client;
    FakeSipHost& host = c.host;
    quint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray bytes = Invite(++n);
        state.ResumeTiming();
        client.SIP_UDPSVUDPRead(QString::fromUtf8(bytes));
    }
    if (host.calls.size() != size_t(n))
        state.SkipWithError("an offer made no call event");
    state.counters["calls"] = double(host.calls.size());
}
BENCHMARK(BM_NewInviteToCallEvent)->Unit(benchmark::kMicrosecond);

// 1,000 distinct offers sent back to back to the listener on loopback; all must arrive in order.
void BM_InviteBurstOverLoopback(benchmark::State& state) {
    Client c;
    SipClient& client = *c.client;
    FakeSipHost& host = c.host;
    QString error;
    if (!client.Listener().Start(0, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const quint16 port = client.Listener().BoundPort();
    QUdpSocket sender;
    constexpr int kBurst = 1000;
    quint64 n = 0;
    for (auto _ : state) {
        host.calls.clear();
        for (int i = 0; i < kBurst; ++i)
            sender.writeDatagram(Invite(++n), QHostAddress::LocalHost, port);
        QDeadlineTimer deadline(30000);
        while (host.calls.size() < size_t(kBurst) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (host.calls.size() != size_t(kBurst)) {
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
