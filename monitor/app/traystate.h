#pragma once

#include "monitor/app/registrationstate.h"
#include "monitor/calls/callevent.h"
#include "monitor/calls/incomingcall.h"

#include <QObject>
#include <QTimer>

// The balloon of the last call, as the tray would show it.
struct CallBalloonState {
    QString title;
    QString text;
    int icon = 0; // 1: information, as the tray's message icons count
    int timeoutMs = 0;
    QString toolTip;    // the caller's number, as the tray shows it
    bool named = false; // the address book has the caller's name
};

// What the tray shows, kept here so that a click shows the balloon again, a tray that comes
// late shows the state, and a run without any tray has it too: the image (the call image for
// 60 s after a call, Timer1), the tooltip (the state and the last call) and the last balloon.
class TrayState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int image READ Image NOTIFY imageChanged)
public:
    enum Image { kOffline = 0, kOnline = 1, kCallOffline = 2, kCallOnline = 3 };
    static constexpr int kBalloonInformation = 1;

    explicit TrayState(QObject* parent = nullptr);

    // How long the call image stays; tests shorten it.
    int callIconMs = kBalloonTimeoutMs;

    // Beside a sibling application the balloon is prepared, not shown (a click shows it).
    void SetShowsBalloons(bool shows) { showsBalloons_ = shows; }
    // The image follows the connection at once; a call's image stays a call's image its time.
    void SetConnected(bool connected);
    void SetRegistration(const RegistrationState& state);
    // The broker's state, a line of the tooltip (empty: no broker is used).
    void SetBrokerState(const QString& text);
    void ShowCall(const CallEvent& call);
    // Shows the last call's balloon (once more, at a click on the tray); before the first call
    // there is none to show (the tooltip says so).
    void ShowBalloonAgain();
    bool HasCall() const { return !lastCall_.isEmpty(); }

    int Image() const { return image_; }
    const CallBalloonState& Balloon() const { return balloon_; }
    // While balloonShown is emitted: whether this balloon was shown before (the same call
    // again), so that a notification replaces the one it showed then.
    bool BalloonShownBefore() const { return shownBefore_; }
    int BalloonsShown() const { return balloonsShown_; }
    QString ToolTip() const;
    const QTimer& Timer1() const { return timer1_; }

signals:
    void imageChanged(int image);
    void toolTipChanged(const QString& text);
    // A new call's balloon is prepared.
    void balloonChanged();
    // The balloon should be shown now.
    void balloonShown();

private:
    void SetTrayIcon(int index);
    void Timer1Timer();

    bool connected_ = false;
    bool showsBalloons_ = true;
    int image_ = kOffline;
    QString stateText_;
    QString brokerText_;
    QString lastCall_; // "HH:mm number (name)"
    CallBalloonState balloon_;
    bool shownBefore_ = false;
    int balloonsShown_ = 0;
    QTimer timer1_;
};
