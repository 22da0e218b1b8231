#pragma once

#include <QtGlobal>
#include <time.h>

// Nanoseconds since 1970 on CLOCK_REALTIME, the clock of the kernel's packet time stamps
// (SO_TIMESTAMPNS): what every time of a timed peer or watch is read on.
inline qint64 RealNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
