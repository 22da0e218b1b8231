#pragma once

#include "common/worker.h"
#include "monitor/platform/ping.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class SipProbe;
class SipRegistration;
class TDM;

// The router watch: while logged in, one check every 30 s whether the router is still there (an
// ICMP echo off the event loop's thread, or where no ICMP socket can be had a SIP OPTIONS). A
// missed answer is asked again a few times, and a missed echo once more by SIP OPTIONS, before
// the router counts as gone: a lost datagram never costs a log-in. A way of asking that has never
// been answered (a router that drops echoes from the LAN, or ignores OPTIONS) is left for the
// next one, said once: echo, then OPTIONS, then the registrar's own bindings (the registration
// check) alone. While a log-in waits for a router that did not answer, the router is asked every
// second (by SIP once its echo answers), so that the log-in goes the moment it is back.
class RouterWatch : public QObject {
    Q_OBJECT
public:
    struct Options {
        int intervalMs = 30000;
        int confirmations = 2;     // a missed answer is asked again this often
        int confirmPauseMs = 1000; // ... after this pause
        int returnWatchMs = 1000;  // a log-in waiting for the router asks it this often
        // The echo request; runs on a worker thread, so it may block.
        std::function<bool(const QString& address)> echo = [](const QString& address) {
            return PingHost(address);
        };
        // Whether an ICMP socket can be had (asked at the first check).
        std::function<bool()> icmpAvailable = [] { return IcmpAvailable(); };
    };
    // How the router is asked.
    enum class Way { Echo, Options, Registrar };

    RouterWatch(const TDM& settings, const SipRegistration& registration, SipProbe& probe,
                QObject* parent = nullptr);

    void Start(const Options& options);
    void Stop();
    const QTimer& Timer3() const { return timer3_; }
    Way CurrentWay() const { return way_.value_or(Way::Echo); }

signals:
    // The router answered nothing, asked again, while logged in.
    void routerLost();
    // A log-in waits for the router, and it answers again.
    void routerBack();

private:
    enum class Purpose { Watch, SecondOpinion, Return };
    void Timer3Timer();
    void ReturnTick();
    void Begin(Purpose purpose, Way way);
    void Ask();
    void Answered(bool alive);
    // The question was asked as often as it is asked: alive or not.
    void Settled(bool alive);
    // Nothing of the watch's own answers: the registrar's bindings watch the registration.
    void LeaveToRegistrar();
    void Lost();
    bool WaitsForRouter() const;

    const TDM& settings_;
    const SipRegistration& registration_;
    SipProbe& probe_;
    Options options_;
    QTimer timer3_, confirm_, return_;
    std::optional<Way> way_; // decided at the first check
    bool echoAnswered_ = false, optionsAnswered_ = false;
    bool pending_ = false; // one question at a time
    Purpose purpose_ = Purpose::Watch;
    Way asking_ = Way::Echo;
    int misses_ = 0;
    // While a log-in waits for the router: how it is asked, and whether it has missed an answer
    // (only a router that was silent comes back).
    Way returnBy_ = Way::Echo;
    bool returnMissed_ = false;
    SerialWorker worker_{QStringLiteral("router watch")};
};
