#pragma once

#include <QDateTime>
#include <QtGlobal>

// The program's two clocks. Ticks, ages and pauses are read on the monotonic one, which never
// steps and is counted in 64 bits (a 32-bit count of milliseconds wraps after 24.8 days signed,
// 49.7 unsigned); the wall clock gives the times that are shown, written, stored across a
// restart or compared with another machine's, and may be stepped by the network time service.
// Tests start the monotonic clock at an offset (just below a wrap) and step the wall clock.

// Milliseconds on the monotonic clock.
qint64 MonotonicMs();
// The wall clock: milliseconds since 1970, and the local time.
qint64 WallMs();
QDateTime WallNow();

// For tests: the monotonic clock reads `monotonicNowMs` now and goes on from there; the wall
// clock is moved by `wallStepMs` (back when negative). ResetClocks undoes both.
void SetMonotonicNow(qint64 monotonicNowMs);
void StepWallClock(qint64 wallStepMs);
void ResetClocks();
