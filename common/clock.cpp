/*
 * Each reading is the system's clock plus an atomic shift that starts at zero, and WallNow goes
 * through WallMs so both wall readings agree.
 */
#include "common/clock.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<qint64> monotonicShift{0};
std::atomic<qint64> wallShift{0};

qint64 SystemMonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

qint64 MonotonicMs() {
    return SystemMonotonicMs() + monotonicShift.load(std::memory_order_relaxed);
}

qint64 WallMs() {
    return QDateTime::currentMSecsSinceEpoch() + wallShift.load(std::memory_order_relaxed);
}

QDateTime WallNow() {
    return QDateTime::fromMSecsSinceEpoch(WallMs());
}

void SetMonotonicNow(qint64 monotonicNowMs) {
    // Replaces any earlier shift: with the system at 5000, asking for 2000 stores -3000.
    monotonicShift = monotonicNowMs - SystemMonotonicMs();
}

void StepWallClock(qint64 wallStepMs) {
    wallShift += wallStepMs;
}

void ResetClocks() {
    monotonicShift = 0;
    wallShift = 0;
}
