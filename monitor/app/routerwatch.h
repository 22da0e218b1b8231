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

// The router watch: while logged in, one check every 30 s whether the router is still there
// (an ICMP echo off the event loop's thread, or where no ICMP socket can be had a SIP OPTIONS);
// no answer means the registration is as good as gone.
class RouterWatch : public QObject {
    Q_OBJECT
public:
    struct Options {
        int intervalMs = 30000;
        // The echo request; runs on a worker thread, so it may block.
        std::function<bool(const QString& address)> echo = [](const QString& address) {
            return PingHost(address);
        };
        // Whether an ICMP socket can be had (asked at the first check).
        std::function<bool()> icmpAvailable = [] { return IcmpAvailable(); };
    };

    RouterWatch(const TDM& settings, const SipRegistration& registration, SipProbe& probe,
                QObject* parent = nullptr);

    void Start(const Options& options);
    void Stop();
    const QTimer& Timer3() const { return timer3_; }

signals:
    // The router did not answer while logged in.
    void routerLost();

private:
    void Timer3Timer();
    void Answered(bool alive);

    const TDM& settings_;
    const SipRegistration& registration_;
    SipProbe& probe_;
    Options options_;
    QTimer timer3_;
    bool pending_ = false;            // one check at a time
    std::optional<bool> watchByEcho_; // decided at the first check
    SerialWorker worker_{QStringLiteral("router watch")};
};
