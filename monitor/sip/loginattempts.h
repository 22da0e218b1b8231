#pragma once

#include <QObject>
#include <QTimer>

// The attempts of one log-in: tried until it succeeds, the credentials are refused or the user
// logs out. After a failed attempt the next one is due after a pause that doubles up to the
// longest; one attempt waits at a time.
class LoginAttempts : public QObject {
    Q_OBJECT
public:
    explicit LoginAttempts(QObject* parent = nullptr);

    int firstPauseMs = 2000;
    int longestPauseMs = 60000;

    // A new log-in; tellUser: the user asked for it, so its first attempt's failure is told.
    void Begin(bool tellUser);
    // No more attempts.
    void End();
    // The next attempt is taken now: it waits no more.
    void TakeNext() { timer_.stop(); }
    bool Trying() const { return trying_; }
    // Whether a failure of the attempt now made is told (the user's first one only).
    bool TellUser() const { return tellUser_ && failed_ == 0; }
    // After a failed attempt: the pause before the next one (its timer runs), or -1 when none
    // comes (no log-in under way, or the next one waits already).
    qint64 ScheduleNext();
    const QTimer& Timer() const { return timer_; }

signals:
    void due();

private:
    QTimer timer_;
    bool trying_ = false;
    bool tellUser_ = true;
    int failed_ = 0;
};
