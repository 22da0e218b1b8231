#pragma once

#include "monitor/calls/callevent.h"

#include <QElapsedTimer>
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
    static constexpr int kLongestWaitMs = 10000;

    explicit MissedCallSummary(Notices& notices, QObject* parent = nullptr);

    // How long after the last missed call the summary waits for more; tests shorten it.
    void SetQuietMs(int ms) { timer_.setInterval(ms); }
    void Add(const CallEvent& call);

    // The summary of count calls (at least those given), the first of them listed.
    static QString Text(const QList<CallEvent>& calls, qsizetype count = 0);

private:
    void Tell();

    Notices& notices_;
    QList<CallEvent> calls_; // the first ones, listed
    qsizetype count_ = 0;    // all since the last summary
    QElapsedTimer since_;    // since the first of them
    QTimer timer_;
};
