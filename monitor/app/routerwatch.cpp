/*
 * Checks on a timer whether the router still answers, and emits routerLost when it does not. Each
 * tick starts an echo on the worker or a SIP probe, and both results end in Answered. pending_ is
 * set when a check starts and cleared by its answer, which keeps checks from overlapping.
 */
#include "monitor/app/routerwatch.h"

#include "common/logging.h"
#include "monitor/sip/sipprobe.h"
#include "monitor/sip/sipregistration.h"
#include "monitor/store/settings.h"

#include <QHostAddress>
#include <QHostInfo>

RouterWatch::RouterWatch(const TDM& settings, const SipRegistration& registration, SipProbe& probe,
                         QObject* parent)
    : QObject(parent), settings_(settings), registration_(registration), probe_(probe) {
    connect(&timer3_, &QTimer::timeout, this, &RouterWatch::Timer3Timer);
    connect(&probe_, &SipProbe::answered, this, &RouterWatch::Answered);
}

void RouterWatch::Start(const Options& options) {
    options_ = options;
    timer3_.setInterval(options.intervalMs);
    timer3_.start();
}

void RouterWatch::Stop() {
    timer3_.stop();
    probe_.Stop();
}

void RouterWatch::Timer3Timer() {
    // One check at a time, off this thread: a router that does not answer costs the event loop
    // nothing.
    if (!registration_.IsConnected() || pending_)
        return;
    // Asked once and kept, so later checks use the same method, even after another Start.
    if (!watchByEcho_) {
        watchByEcho_ = options_.icmpAvailable();
        qCInfo(lcMain).noquote() << (*watchByEcho_
                                         ? "router watch: an ICMP echo every 30 s"
                                         : "router watch: no ICMP socket here; a SIP OPTIONS "
                                           "request every 30 s instead");
    }
    // Set before the request goes out, so that even an immediate answer finds it set and clears
    // it.
    pending_ = true;
    if (!*watchByEcho_) {
        probe_.Ask();
        return;
    }
    // Copied by value, as the worker's lambda must not read settings_ or options_ from another
    // thread.
    const QString router = settings_.rDOMAIN;
    const auto echo = options_.echo;
    worker_.Run<bool>(
        [echo, router](const SerialWorker::StopFlag&) {
            // A router given by name is looked up here, on the worker, before the echo.
            QHostAddress address;
            // An address in digits needs no lookup. For a name the first IPv4 result is taken;
            // with none the address stays null and the check counts as unanswered.
            if (!address.setAddress(router))
                for (const QHostAddress& found : QHostInfo::fromName(router).addresses())
                    if (found.protocol() == QAbstractSocket::IPv4Protocol) {
                        address = found;
                        break;
                    }
            return !address.isNull() && echo(address.toString());
        },
        [this](bool answered) { Answered(answered); });
}

void RouterWatch::Answered(bool alive) {
    pending_ = false;
    // The registration may have gone down during the check; a missing answer then calls for no new
    // log-in from here.
    if (alive || !registration_.IsConnected())
        return;
    qCInfo(lcMain).noquote() << "router" << settings_.rDOMAIN
                             << "does not answer; logging in again";
    emit routerLost();
}
