#pragma once

#include "monitor/calls/callevent.h"

#include <QList>
#include <QString>

// One call that reaches this screen by several roads — the relay and the broker, or two
// registered RingWatch that both publish the call the router offered to each — is one call:
// the same caller and called number within 10 s, by another road, where one of the two came
// over the broker. Calls without the broker keep their old ways (each road's call is handled).
class SameCallFilter {
public:
    static constexpr qint64 kWindowMs = 10000;
    static constexpr qsizetype kMaxRemembered = 256;

    // True when the call was handled a moment ago by another road; remembers it otherwise.
    // atMs: when the call came (a missed call: when it rang), in milliseconds of the epoch.
    bool IsRepeat(const CallEvent& call, qint64 atMs);

private:
    struct Seen {
        QString getNo, myNo;
        QString road; // the source, and the publisher over the broker
        bool viaBroker = false;
        qint64 atMs = 0;
    };
    QList<Seen> seen_; // the newest last
};
