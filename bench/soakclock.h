#pragma once

#include <QElapsedTimer>

// The soak's own time: milliseconds since it began, on the monotonic clock.
class SoakClock {
public:
    static qint64 Now() {
        static const QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    }
};
