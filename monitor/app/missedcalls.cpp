/*
 * Collects calls into a list and a count, and turns them into one notice when a single-shot timer
 * runs out. Add feeds both and restarts the timer; Tell passes them to the static Text, then
 * empties them, so the next call begins a new burst with its own clock.
 */
#include "monitor/app/missedcalls.h"

#include "common/logging.h"
#include "monitor/app/notices.h"
#include "monitor/calls/incomingcall.h"

MissedCallSummary::MissedCallSummary(Notices& notices, QObject* parent)
    : QObject(parent), notices_(notices) {
    timer_.setSingleShot(true);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &MissedCallSummary::Tell);
}

void MissedCallSummary::Add(const CallEvent& call) {
    // The first ones are listed, the rest counted; a stream that never pauses is told at the
    // longest wait all the same.
    if (calls_.size() < kMostListed)
        calls_.append(call);
    ++count_;
    if (count_ == 1)
        since_.start();
    // Calls in the first 10 s each push the summary back by a full interval, later ones leave the
    // running timer alone. With the default 1000 ms, an endless stream is told after about 11 s.
    if (since_.elapsed() < kLongestWaitMs)
        timer_.start();
}

QString MissedCallSummary::Text(const QList<CallEvent>& calls, qsizetype count) {
    // A count below the list's size, such as the default 0, is raised to it, so the rest can't go
    // negative. With 12 calls and 10 listed, the last line counts 2.
    count = qMax(count, calls.size());
    QStringList lines{QStringLiteral("不在着信 %1 件").arg(count)};
    for (qsizetype i = 0; i < calls.size() && i < kMostListed; ++i) {
        const CallEvent& call = calls.at(i);
        lines.append(call.time.toString(QStringLiteral("MM/dd HH:mm")) + u' ' +
                     DisplayNo(call.getNo) +
                     (call.name.isEmpty() ? QString() : QStringLiteral("（%1）").arg(call.name)));
    }
    const qsizetype listed = qMin<qsizetype>(calls.size(), kMostListed);
    if (count > listed)
        lines.append(QStringLiteral("ほか %1 件").arg(count - listed));
    return lines.join(u'\n');
}

void MissedCallSummary::Tell() {
    if (calls_.isEmpty())
        return;
    notices_.Say({.severity = Notice::Severity::Information,
                  .text = Text(calls_, count_),
                  .logLine = QStringLiteral("%1 calls rang while this RingWatch was away; they "
                                            "are in the call log")
                                 .arg(count_),
                  .category = &lcCall});
    calls_.clear();
    // Back at zero, the next Add sees count 1 and restarts since_.
    count_ = 0;
}
