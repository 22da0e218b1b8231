#include "monitor/app/routerwatch.h"

#include "common/logging.h"
#include "common/statelines.h"
#include "monitor/sip/sipprobe.h"
#include "monitor/sip/sipregistration.h"
#include "monitor/store/settings.h"

#include <QHostAddress>
#include <QHostInfo>

RouterWatch::RouterWatch(const TDM& settings, const SipRegistration& registration, SipProbe& probe,
                         QObject* parent)
    : QObject(parent), settings_(settings), registration_(registration), probe_(probe) {
    confirm_.setSingleShot(true);
    connect(&timer3_, &QTimer::timeout, this, &RouterWatch::Timer3Timer);
    connect(&confirm_, &QTimer::timeout, this, &RouterWatch::Ask);
    connect(&return_, &QTimer::timeout, this, &RouterWatch::ReturnTick);
    connect(&probe_, &SipProbe::answered, this, [this](bool alive) {
        if (pending_ && asking_ == Way::Options)
            Answered(alive);
    });
}

void RouterWatch::Start(const Options& options) {
    options_ = options;
    timer3_.setInterval(options.intervalMs);
    timer3_.start();
    confirm_.setInterval(options.confirmPauseMs);
    return_.setInterval(options.returnWatchMs);
    return_.start();
}

void RouterWatch::Stop() {
    timer3_.stop();
    confirm_.stop();
    return_.stop();
    probe_.Stop();
}

void RouterWatch::Timer3Timer() {
    // One check at a time, off this thread: a router that does not answer costs the event loop
    // nothing.
    if (!registration_.IsConnected() || pending_)
        return;
    if (!way_) {
        way_ = options_.icmpAvailable() ? Way::Echo : Way::Options;
        qCInfo(lcMain).noquote() << (*way_ == Way::Echo
                                         ? "router watch: an ICMP echo every 30 s"
                                         : "router watch: no ICMP socket here; a SIP OPTIONS "
                                           "request every 30 s instead");
    }
    if (*way_ != Way::Registrar)
        Begin(Purpose::Watch, *way_);
}

bool RouterWatch::WaitsForRouter() const {
    return !registration_.IsConnected() && registration_.Trying() &&
           registration_.CurrentPhase() == SipRegistration::Phase::NoAnswer;
}

void RouterWatch::ReturnTick() {
    if (!WaitsForRouter()) {
        returnMissed_ = false;
        returnBy_ = way_.value_or(Way::Echo);
        return;
    }
    if (pending_ || !way_ || *way_ == Way::Registrar)
        return;
    // By SIP only between attempts: an attempt on its way is itself a question to the router.
    if (returnBy_ == Way::Options && !registration_.RetryTimer().isActive())
        return;
    Begin(Purpose::Return, returnBy_);
}

void RouterWatch::Begin(Purpose purpose, Way way) {
    purpose_ = purpose;
    asking_ = way;
    misses_ = 0;
    pending_ = true;
    Ask();
}

void RouterWatch::Ask() {
    if (asking_ == Way::Options) {
        probe_.Ask();
        return;
    }
    const QString router = settings_.rDOMAIN;
    const auto echo = options_.echo;
    worker_.Run<bool>(
        [echo, router](const SerialWorker::StopFlag&) {
            // A router given by name is looked up here, on the worker, before the echo.
            QHostAddress address;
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
    (asking_ == Way::Echo ? echoAnswered_ : optionsAnswered_) |= alive;
    // Logged out meanwhile, or back before the log-in needed the answer: nothing to decide.
    const bool stillAsked =
        purpose_ == Purpose::Return ? WaitsForRouter() : registration_.IsConnected();
    if (!stillAsked) {
        pending_ = false;
        return;
    }
    if (!alive && purpose_ != Purpose::Return && ++misses_ <= options_.confirmations) {
        confirm_.start(); // asked again before anything is done
        return;
    }
    pending_ = false;
    Settled(alive);
}

void RouterWatch::Settled(bool alive) {
    const QString router = settings_.rDOMAIN;
    switch (purpose_) {
    case Purpose::Return:
        // A router whose echo answers while its SIP service does not is asked by SIP: that is
        // what the log-in waits for.
        if (alive && asking_ == Way::Echo && !returnMissed_) {
            returnBy_ = Way::Options;
            return;
        }
        if (!alive) {
            returnMissed_ = true;
            return;
        }
        // Back: the echo after it was silent, or SIP while the next attempt waits its pause.
        returnMissed_ = false;
        SayState(lcMain, QStringLiteral("router %1 answers again; logging in now").arg(router));
        emit routerBack();
        return;
    case Purpose::Watch:
        if (alive)
            return;
        if (asking_ == Way::Echo) {
            Begin(Purpose::SecondOpinion, Way::Options); // the echo alone is not trusted
            return;
        }
        if (!optionsAnswered_ && !echoAnswered_)
            LeaveToRegistrar();
        else
            Lost();
        return;
    case Purpose::SecondOpinion:
        if (alive && !echoAnswered_) {
            way_ = Way::Options;
            qCInfo(lcMain).noquote() << "router watch:" << router
                                     << "does not answer ICMP echoes but SIP OPTIONS; a SIP "
                                        "OPTIONS request every 30 s instead";
        } else if (!alive && !optionsAnswered_ && !echoAnswered_) {
            LeaveToRegistrar();
        } else if (!alive) {
            Lost();
        }
        return;
    }
}

void RouterWatch::LeaveToRegistrar() {
    way_ = Way::Registrar;
    qCInfo(lcMain).noquote() << "router watch:" << settings_.rDOMAIN
                             << "answers neither ICMP echoes nor SIP OPTIONS; the registration "
                                "is checked with the registrar instead";
}

void RouterWatch::Lost() {
    SayState(lcMain,
             QStringLiteral("router %1 does not answer; logging in again").arg(settings_.rDOMAIN));
    emit routerLost();
}
