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
    calls_.append(call);
    timer_.start();
}

QString MissedCallSummary::Text(const QList<CallEvent>& calls) {
    QStringList lines{QStringLiteral("不在着信 %1 件").arg(calls.size())};
    for (qsizetype i = 0; i < calls.size() && i < kMostListed; ++i) {
        const CallEvent& call = calls.at(i);
        lines.append(call.time.toString(QStringLiteral("MM/dd HH:mm")) + u' ' +
                     DisplayNo(call.getNo) +
                     (call.name.isEmpty() ? QString() : QStringLiteral("（%1）").arg(call.name)));
    }
    if (calls.size() > kMostListed)
        lines.append(QStringLiteral("ほか %1 件").arg(calls.size() - kMostListed));
    return lines.join(u'\n');
}

void MissedCallSummary::Tell() {
    if (calls_.isEmpty())
        return;
    notices_.Say({.severity = Notice::Severity::Information,
                  .text = Text(calls_),
                  .logLine = QStringLiteral("%1 calls rang while this RingWatch was away; they "
                                            "are in the call log")
                                 .arg(calls_.size()),
                  .category = &lcCall});
    calls_.clear();
}
