/*
 * One single-shot timer spaces the attempts and passes its timeout on as due; making the attempt
 * is left to the receiver.
 */
#include "monitor/sip/loginattempts.h"

LoginAttempts::LoginAttempts(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &LoginAttempts::due);
}

void LoginAttempts::Begin(bool tellUser) {
    trying_ = true;
    tellUser_ = tellUser;
    failed_ = 0;
    timer_.stop();
}

void LoginAttempts::End() {
    trying_ = false;
    failed_ = 0;
    timer_.stop();
}

qint64 LoginAttempts::ScheduleNext() {
    if (!trying_ || timer_.isActive())
        return -1;
    // With the default limits: 2000, 4000, 8000, 16000, 32000, then 60000 ms. The capped shift
    // keeps the product within 64 bits.
    const qint64 pause = qMin<qint64>(qint64(firstPauseMs) << qMin(failed_, 20), longestPauseMs);
    ++failed_;
    timer_.start(int(pause));
    return pause;
}
