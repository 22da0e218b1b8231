// Calls over the MQTT broker, timed and counted. In a network namespace of its own: Kamailio
// as the router's registrar, Mosquitto on 127.0.0.1, and RingWatch-headless in profiles of their
// own: a publisher (extension 3, logged in, MQTT Publish=1) and listeners that never log in.
// Each call is one INVITE sent straight to the publisher's SIP port, as the router hands it on
// (once: Kamailio would repeat an offer nobody answers for 32 s). Times run from the INVITE
// reaching that port (a packet socket's kernel time on lo) to a call file renamed into place
// (inotify); the bench's own inotify wake-up is in each.
// 1. The two roads to a listener, one call at a time, alternating: the broker road to a
//    listener with MQTT Listen=1, the LAN relay road (UDP 60000 broadcast) to one with
//    Listen=0. Both listen on the relay, not being logged in, and share its port: the relay is
//    kept from the broker listener by taking the default route away, so that the publisher's
//    broadcast fails at once and nobody hears it (its warning line is in the broker road's time,
//    after the publisher's own call file). On relay calls the broker listener hears both roads (so
//    two listeners work at once) and must handle the call once; which road came first is counted.
// 2. Fan-out: plain MQTT subscribers in this process (the product's MqttClient, no RingWatch
//    behind them; 50 by default) and a few real RingWatch-headless listeners (3, the relay kept
//    from them), the calls paced from the router. Each subscriber must have every call exactly once
//    (QoS 1 may send one twice: the product drops a repeated id, a plain subscriber does not), each
//    listener must handle and log every call once.
// 3. The publisher's own path with Publish=1 and Publish=0: the setting is read at start, so
//    the two alternate in blocks, each block a start of its own whose first call warms up.
// Needs root, kamailio and mosquitto; skips with a message otherwise.
// Run: ./build/bench/mqtt_bench [--calls N] [--listeners N] [--fanout-calls N]
//      [--fanout-gap-ms N] [--real-listeners N] [--ab-calls N] [--ab-block N]
#include "bench/fanoutsubscribers.h"
#include "bench/latencystats.h"
#include "bench/mqttbenchcalls.h"
#include "bench/mqttscreens.h"
#include "monitor/broker/callmessage.h"
#include "testkit/invitecapture.h"
#include "testkit/kamailio.h"
#include "testkit/mosquittobroker.h"
#include "testkit/netns.h"
#include "testkit/realclock.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using Role = MqttScreen::Role;
constexpr int kWarmUp = 3;
constexpr double kBrokerGoalMs = 2.0;

struct Flags {
    int calls = 200; // per road
    int listeners = 50, fanoutCalls = 1000, fanoutGapMs = 10, realListeners = 3;
    int abCalls = 100, abBlock = 25; // per arm
};

Flags ReadFlags(const QStringList& args) {
    Flags f;
    const std::pair<const char*, int*> names[] = {{"--calls", &f.calls},
                                                  {"--listeners", &f.listeners},
                                                  {"--fanout-calls", &f.fanoutCalls},
                                                  {"--fanout-gap-ms", &f.fanoutGapMs},
                                                  {"--real-listeners", &f.realListeners},
                                                  {"--ab-calls", &f.abCalls},
                                                  {"--ab-block", &f.abBlock}};
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        for (const auto& [name, value] : names)
            if (args[i] == QLatin1String(name))
                *value = args[i + 1].toInt();
    f.abBlock = std::max(f.abBlock, 1);
    return f;
}

int Fail(const QString& why) {
    std::printf("mqtt_bench: FAILED: %s\n", qPrintable(why));
    return 1;
}

// 1. One call at a time, the broker road and the relay road taking turns.
bool RunRoads(MqttScreen& publisher, quint16 brokerPort, const InviteCapture& capture,
              UdpPeer& router, int calls, QString* why) {
    MqttScreen brokerListener(Role::BrokerListener, brokerPort);
    MqttScreen relayListener(Role::RelayListener, brokerPort);
    if (!brokerListener.Start(15000, why) || !relayListener.Start(15000, why))
        return false;
    SpinEvents(500);
    std::vector<double> brokerMs, relayMs, ownMs, brokerHopMs, relayHopMs;
    QStringList all, relayed;
    int late = 0;
    for (int i = 0; i < 2 * (kWarmUp + calls); ++i) {
        const bool viaRelay = i % 2;
        if (!SetRelayReachable(viaRelay)) {
            *why = "ip route failed";
            return false;
        }
        const QString number = Number(1, i);
        MqttScreen& listener = viaRelay ? relayListener : brokerListener;
        const int ownFrom = publisher.Renames(), brokerFrom = brokerListener.Renames(),
                  from = listener.Renames();
        OfferCall(router, number, CallId(number));
        qint64 own = 0, heard = 0;
        // Also the broker listener's call on a relay call: handled before the next one.
        if (!WaitUntil(
                [&] {
                    return (own = publisher.RenamedWith(number, ownFrom)) &&
                           (heard = listener.RenamedWith(number, from)) &&
                           brokerListener.RenamedWith(number, brokerFrom);
                },
                3000))
            ++late;
        SpinEvents(20); // what each writes after its call file (the call log) is done
        all.append(number);
        if (viaRelay)
            relayed.append(number);
        if (i < 2 * kWarmUp)
            continue;
        if (const auto ms = SinceInvite(capture, number, heard))
            (viaRelay ? relayMs : brokerMs).push_back(*ms);
        if (own && heard)
            (viaRelay ? relayHopMs : brokerHopMs).push_back(double(heard - own) / 1e6);
        if (const auto ms = SinceInvite(capture, number, own))
            ownMs.push_back(*ms);
    }
    SpinEvents(1000); // a late repeat would show
    std::printf("  1. one call at a time, %d per road taking turns (after %d warm-up each); "
                "INVITE at the publisher -> call file renamed:\n",
                calls, kWarmUp);
    const double median = Median(brokerMs);
    Row("broker road: Listen=1 listener's data.txt", brokerMs,
        QStringLiteral("  goal < %1 ms median: %2")
            .arg(kBrokerGoalMs)
            .arg(median < kBrokerGoalMs ? "met" : "NOT met"));
    Row("relay road: Listen=0 listener's data.txt", relayMs);
    Row("the publisher's own data.txt", ownMs);
    Row("broker road after the publisher's data.txt", brokerHopMs);
    Row("relay road after the publisher's data.txt", relayHopMs);
    const QMap<QString, int> dropped = brokerListener.RepeatsDropped();
    std::printf("    calls without every call file in 3 s: %d; counted with the warm-up calls:\n",
                late);
    std::printf("    publisher:         %s\n",
                qPrintable(Said(Count(publisher.HandledCalls(), all, 1), all.size())));
    std::printf("    Listen=1 listener: %s; on the relay calls the relay's copy came first %d "
                "times, the broker's %d times\n",
                qPrintable(Said(Count(brokerListener.HandledCalls(), all, 1), all.size())),
                dropped.value("mqtt"), dropped.value("relay"));
    std::printf("    Listen=0 listener: %s (the relay calls alone)\n",
                qPrintable(Said(Count(relayListener.HandledCalls(), relayed, 1), relayed.size())));
    return true;
}

// 2. The calls to many plain subscribers and a few real listeners at once.
bool RunFanout(MqttScreen& publisher, quint16 brokerPort, const InviteCapture& capture,
               UdpPeer& router, const Flags& f, QString* why) {
    SetRelayReachable(false); // the real listeners hear the broker alone
    FanoutSubscribers subscribers(brokerPort, "ringwatch/" + MqttScreen::kSite + "/call");
    if (!subscribers.Start(f.listeners, 30000, why))
        return false;
    std::vector<std::unique_ptr<MqttScreen>> screens;
    for (int i = 0; i < f.realListeners; ++i) {
        screens.push_back(std::make_unique<MqttScreen>(Role::BrokerListener, brokerPort));
        if (!screens.back()->Start(15000, why))
            return false;
    }
    // Warm-up calls, each until everyone has it.
    for (int i = 0; i < kWarmUp; ++i) {
        const QString number = Number(2, i);
        OfferCall(router, number, CallId(number));
        WaitUntil(
            [&] {
                return subscribers.Total() >= qint64(i + 1) * f.listeners &&
                       std::all_of(screens.begin(), screens.end(),
                                   [&](const auto& s) { return s->RenamedWith(number, 0); });
            },
            5000);
    }
    const qint64 warmedUp = subscribers.Total();
    QStringList numbers;
    for (int i = 0; i < f.fanoutCalls; ++i)
        numbers.append(Number(3, i));
    const qint64 expected = warmedUp + qint64(f.listeners) * f.fanoutCalls;
    OfferPaced(router, numbers, f.fanoutGapMs);
    const qint64 lastOffer = RealNow();
    const bool arrived = WaitUntil([&] { return subscribers.Total() >= expected; }, 120000);
    WaitUntil(
        [&] {
            return std::all_of(screens.begin(), screens.end(), [&](const auto& s) {
                return s->HandledCalls().size() >= numbers.size() + qsizetype(kWarmUp);
            });
        },
        60000);
    SpinEvents(1000); // a late repeat would show

    std::vector<double> ms;
    qint64 lastAt = 0;
    int exact = 0, missing = 0, doubled = 0, strays = 0;
    QSet<QString> ids;
    for (const auto& mine : subscribers.Arrivals()) {
        QMap<QString, int> got;
        for (const FanoutSubscribers::Arrival& a : mine) {
            CallMessage call;
            if (ReadCallMessage(a.payload, &call) != CallMessageProblem::None)
                continue;
            ++got[call.number];
            if (!call.number.startsWith(Number(3, 0).left(3)))
                continue;
            ids.insert(call.id);
            lastAt = std::max(lastAt, a.at);
            if (const qint64 sent = capture.FirstArrival(MqttScreen::kSipPort, CallId(call.number)))
                ms.push_back(double(a.at - sent) / 1e6);
        }
        const Tally t = Count(got, numbers, 3);
        exact += t.once == int(numbers.size()) && !t.strays;
        missing += t.missing;
        doubled += t.doubled;
        strays += t.strays;
    }
    std::printf("  2. fan-out: %d calls %d ms apart to %d plain subscribers (MqttClient in this "
                "process) and %d RingWatch-headless listeners:\n",
                f.fanoutCalls, f.fanoutGapMs, f.listeners, f.realListeners);
    std::printf("    subscribers with every call exactly once: %d of %d (%lld of %lld messages "
                "in time%s; %d missing, %d doubled, %d not of the run); %lld distinct ids\n",
                exact, f.listeners, qlonglong(subscribers.Total() - warmedUp),
                qlonglong(expected - warmedUp), arrived ? "" : ", NOT ALL", missing, doubled,
                strays, qlonglong(ids.size()));
    Row("INVITE -> a subscriber's handler", ms,
        QStringLiteral(", p99 %1 ms, max %2 ms")
            .arg(Percentile(ms, 99), 0, 'f', 3)
            .arg(ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end()), 0, 'f', 3));
    std::printf("    the last delivery %.3f s after the last INVITE was sent\n",
                double(lastAt - lastOffer) / 1e9);
    std::printf("    publisher: %s\n",
                qPrintable(Said(Count(publisher.HandledCalls(), numbers, 3), numbers.size())));
    for (size_t i = 0; i < screens.size(); ++i) {
        const QStringList log = screens[i]->History();
        int logged = 0;
        for (const QString& line : log)
            logged += numbers.contains(line.section(u',', 1));
        std::printf("    RingWatch listener %zu: %s; history.txt holds %d of them (it keeps "
                    "1000 lines)\n",
                    i + 1,
                    qPrintable(Said(Count(screens[i]->HandledCalls(), numbers, 3), numbers.size())),
                    logged);
    }
    return true;
}

// 3. The publisher's own path, Publish=1 and Publish=0 in blocks that take turns.
bool RunPublishAB(MqttScreen& publisher, const InviteCapture& capture, UdpPeer& router,
                  const Flags& f, QString* why) {
    SetRelayReachable(true); // as on a LAN, in both arms
    std::vector<double> ms[2];
    QStringList all;
    const int blocks = 2 * ((f.abCalls + f.abBlock - 1) / f.abBlock);
    for (int b = 0; b < blocks; ++b) {
        const bool publish = b % 2 == 0;
        publisher.Stop();
        publisher.SetPublish(publish);
        if (!publisher.Start(15000, why))
            return false;
        SpinEvents(500);
        for (int j = 0; j <= f.abBlock; ++j) {
            const QString number = Number(4, int(all.size()));
            const int from = publisher.Renames();
            OfferCall(router, number, CallId(number));
            qint64 own = 0;
            WaitUntil([&] { return (own = publisher.RenamedWith(number, from)) != 0; }, 3000);
            SpinEvents(20);
            all.append(number);
            if (j == 0 || int(ms[publish].size()) >= f.abCalls)
                continue;
            if (const auto taken = SinceInvite(capture, number, own))
                ms[publish].push_back(*taken);
        }
    }
    std::printf("  3. the publisher's own call path, blocks of %d calls taking turns (a start "
                "each, its first call warming up), INVITE -> its data.txt:\n",
                f.abBlock);
    Row("Publish=1", ms[1]);
    Row("Publish=0", ms[0]);
    std::printf("    ratio Publish=1/Publish=0: median %.2f, p90 %.2f; publisher over the "
                "blocks: %s\n",
                Median(ms[1]) / Median(ms[0]), P90(ms[1]) / P90(ms[0]),
                qPrintable(Said(Count(publisher.HandledCalls(), all, 4), all.size())));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Flags f = ReadFlags(app.arguments());
    const auto skip = [](const char* why) {
        std::printf("mqtt_bench: skipped: %s\n", why);
        return 0;
    };
    if (::geteuid() != 0)
        return skip("needs root (a network namespace and a packet socket)");
    if (KamailioRegistrar::Binary().isEmpty())
        return skip("kamailio is not installed");
    if (MosquittoBroker::Binary().isEmpty())
        return skip("mosquitto is not installed");
    // The fixed ports (5060, 5983, 60000) are this run's alone; v0 is the relay's way out.
    const std::string network = EnterTestNetwork({LanAdapter()});
    if (!network.empty())
        return skip(network.c_str());
    QElapsedTimer clock;
    clock.start();

    QString error;
    KamailioRegistrar registrar;
    if (!registrar.Start(MqttScreen::kRouterPort, QStringLiteral("ringwatch.test"),
                         MqttScreen::kPassword, &error))
        return Fail(error);
    MosquittoBroker broker;
    if (!broker.Start({}, &error))
        return Fail(error);
    InviteCapture capture;
    if (!capture.Start({MqttScreen::kSipPort}, &error))
        return Fail(error);
    UdpPeer router;
    MqttScreen publisher(Role::Publisher, broker.port());
    if (!publisher.Start(15000, &error))
        return Fail(error);
    SpinEvents(1000); // what the log-in started settles first

    std::printf("mqtt_bench: publisher logged in to Kamailio, Mosquitto on 127.0.0.1:%d, "
                "RingWatch-headless each in a profile of its own\n",
                int(broker.port()));
    std::fflush(stdout);
    if (!RunRoads(publisher, broker.port(), capture, router, f.calls, &error))
        return Fail(error);
    std::fflush(stdout);
    if (!RunFanout(publisher, broker.port(), capture, router, f, &error))
        return Fail(error);
    std::fflush(stdout);
    if (!RunPublishAB(publisher, capture, router, f, &error))
        return Fail(error);
    const bool running = publisher.Running();
    publisher.Stop();
    std::printf("  whole run %.1f s; the publisher still running at its end: %s\n",
                double(clock.elapsed()) / 1000, running ? "yes" : "NO");
    return 0;
}
