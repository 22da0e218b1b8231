/*
 * Runs a Kamailio registrar as the soak's router and takes it down and up again on request,
 * keeping the times of outages and registrations for the report. Down ends the registrar and a
 * timer starts a new one; in a reboot the kernel's echo replies are switched off meanwhile. Poll
 * reads the registrations from the registrar's output, so their times are only as exact as the
 * polling is frequent.
 */
#include "bench/soakrouter.h"

#include "bench/soakclock.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

SoakRouter::SoakRouter(QString address, QString realm, QString password)
    : address_(std::move(address)), realm_(std::move(realm)), password_(std::move(password)) {}

SoakRouter::~SoakRouter() {
    // The setting belongs to the kernel and would outlast this object.
    SetEcho(true);
}

bool SoakRouter::SetEcho(bool answered) {
    QFile setting("/proc/sys/net/ipv4/icmp_echo_ignore_all"); // this namespace's own
    return setting.open(QIODevice::WriteOnly) && setting.write(answered ? "0" : "1") == 1;
}

bool SoakRouter::StartRegistrar() {
    Poll(); // what the last one said before it went
    registrar_ = std::make_unique<KamailioRegistrar>();
    registrar_->options = {.maxExpires = kGrantedSec, .logSaves = true};
    read_ = 0;
    QString why;
    if (registrar_->Start(5060, realm_, password_, &why, address_))
        return true;
    problem_ = QStringLiteral("the registrar did not come up: ") + why;
    return false;
}

bool SoakRouter::Start(QString* why) {
    if (!SetEcho(true) || !StartRegistrar()) {
        *why = problem_.isEmpty() ? QStringLiteral("the echo cannot be switched") : problem_;
        return false;
    }
    up_ = true;
    return true;
}

void SoakRouter::Down(int downMs, bool sipOnly) {
    // Outages therefore do not overlap, and outages_.last() in the timer below is the one begun
    // here.
    if (!up_)
        return;
    up_ = false;
    emit upChanged(false);
    outages_.append({SoakClock::Now(), -1, sipOnly});
    if (!sipOnly)
        SetEcho(false);
    // The registrar's output goes with it, so its last registrations are read first.
    Poll();
    registrar_.reset(); // its registrations go with it
    QTimer::singleShot(downMs, this, [this, sipOnly] {
        if (!StartRegistrar())
            return; // said in Problem(); the soak ends with it
        if (!sipOnly)
            SetEcho(true);
        // Taken only once the new registrar runs, so its start-up counts as outage and not as the
        // box's delay in returning.
        outages_.last().toMs = SoakClock::Now(); // it answers again from now on
        up_ = true;
        emit upChanged(true);
    });
}

void SoakRouter::Reboot(int downMs) {
    Down(downMs, false);
}

void SoakRouter::RestartSip(int downMs) {
    Down(downMs, true);
}

void SoakRouter::Poll() {
    if (!registrar_)
        return;
    static const QRegularExpression saved(QStringLiteral("SAVED <([^>]*)>"));
    const QString said = registrar_->output();
    const qint64 now = SoakClock::Now();
    for (auto it = saved.globalMatch(said, read_); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1).contains(QLatin1String("sip:")))
            registrations_.append({now, match.captured(1)});
        // Moves only past whole matches, so a line printed in part is found complete by a later
        // Poll.
        read_ = match.capturedEnd();
    }
}

QString SoakRouter::ContactAddress(const QString& user) const {
    static const QRegularExpression host(QStringLiteral("sip:([^@]+)@([0-9.]+):"));
    // An outage does not clear the list, so the address found may be that of a registration
    // already gone.
    for (auto it = registrations_.crbegin(); it != registrations_.crend(); ++it) {
        const QRegularExpressionMatch match = host.match(it->contact);
        if (match.hasMatch() && match.captured(1) == user)
            return match.captured(2);
    }
    return QString();
}
