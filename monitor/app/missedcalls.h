#pragma once

#include "monitor/calls/callevent.h"

#include <QList>
#include <QObject>
#include <QTimer>

class Notices;

// The calls that rang while this screen was away come in a burst when it is back (the broker
// kept them): they are told once, as one summary ("不在着信 3 件" with the times, numbers and
// names), when the burst is over.
class MissedCallSummary : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostListed = 10;

    explicit MissedCallSummary(Notices& notices, QObject* parent = nullptr);

    // How long after the last missed call the summary waits for more; tests shorten it.
    void SetQuietMs(int ms) { timer_.setInterval(ms); }
    void Add(const CallEvent& call);

    // The summary of the calls, as it is told.
    static QString Text(const QList<CallEvent>& calls);

private:
    void Tell();

    Notices& notices_;
    QList<CallEvent> calls_;
    QTimer timer_;
};
