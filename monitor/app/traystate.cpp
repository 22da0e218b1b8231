#include "monitor/app/traystate.h"

#include "common/timers.h"

TrayState::TrayState(QObject* parent)
    : QObject(parent), stateText_(RegistrationStateText(RegistrationState())) {
    timer1_.setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, &TrayState::Timer1Timer);
}

void TrayState::SetConnected(bool connected) {
    connected_ = connected;
    // A call's image stays its time through the attempts of a log-in, in the new state's colour.
    if (timer1_.isActive())
        SetTrayIcon(connected ? kCallOnline : kCallOffline);
    else
        SetTrayIcon(connected ? kOnline : kOffline);
}

void TrayState::SetRegistration(const RegistrationState& state) {
    stateText_ = RegistrationStateText(state);
    emit toolTipChanged(ToolTip());
}

void TrayState::SetBrokerState(const QString& text) {
    brokerText_ = text;
    emit toolTipChanged(ToolTip());
}

QString TrayState::ToolTip() const {
    QString tip = stateText_;
    if (!brokerText_.isEmpty())
        tip += u'\n' + brokerText_;
    tip += lastCall_.isEmpty() ? QStringLiteral("\n着信はまだありません")
                               : QStringLiteral("\n最後の着信 ") + lastCall_;
    return tip;
}

void TrayState::ShowCall(const CallEvent& call) {
    balloon_ = {call.title,        call.text,  kBalloonInformation,
                kBalloonTimeoutMs, call.getNo, !call.name.isEmpty()};
    shownBefore_ = false;
    lastCall_ = call.time.toString(QStringLiteral("HH:mm")) + u' ' + DisplayNo(call.getNo) +
                (call.name.isEmpty() ? QString() : QStringLiteral("（%1）").arg(call.name));
    emit balloonChanged();
    emit toolTipChanged(ToolTip());
    if (showsBalloons_)
        ShowBalloonAgain();
    SetTrayIcon(connected_ ? kCallOnline : kCallOffline);
    // A call while the image is up does not make it last longer.
    SetTimerInterval(timer1_, callIconMs);
    EnableTimer(timer1_);
}

void TrayState::ShowBalloonAgain() {
    if (!HasCall())
        return; // nothing to show again: an empty notification would look like a call
    ++balloonsShown_;
    emit balloonShown();
    shownBefore_ = true;
}

void TrayState::Timer1Timer() {
    // A QTimer repeats by default, so it is stopped here; the next call starts it again. The idle
    // image goes by connected_ as it is now, not as it was at the call.
    timer1_.stop();
    SetTrayIcon(connected_ ? kOnline : kOffline);
}

void TrayState::SetTrayIcon(int index) {
    image_ = index;
    emit imageChanged(index);
}
