#pragma once

class QTimer;

// Timer rules of the suite: giving a timer the interval it already has, or enabling a timer
// that is already running, leaves its count alone (QTimer::start() would restart it).

// Sets the interval; a changed interval restarts a running timer, an unchanged one does not.
void SetTimerInterval(QTimer& timer, int msec);

// Starts the timer unless it is running already.
void EnableTimer(QTimer& timer);
