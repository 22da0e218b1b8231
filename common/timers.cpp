/*
 * Both check first, since setInterval and start begin a running count again.
 */
#include "common/timers.h"

#include <QTimer>

void SetTimerInterval(QTimer& timer, int msec) {
    if (timer.interval() != msec)
        timer.setInterval(msec);
}

void EnableTimer(QTimer& timer) {
    if (!timer.isActive())
        timer.start();
}
