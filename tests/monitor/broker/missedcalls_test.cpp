// The calls that rang while the screen was away are told once, as one summary.
#include "monitor/app/missedcalls.h"
#include "monitor/app/notices.h"
#include "monitor/calls/incomingcall.h"
#include "testkit/wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Marked missed and given an origin, like a call that came from the broker. The time is local and
// the day fixed, which gives the 12/18 in the expected texts.
CallEvent Missed(const QString& getNo, const QTime& time, const QString& name = QString()) {
    CallEvent call;
    call.source = "mqtt";
    call.origin = "kitchen";
    call.missed = true;
    call.getNo = getNo;
    call.name = name;
    call.time = QDateTime(QDate(2026, 12, 18), time);
    return call;
}

TEST(MissedCallSummary, OneLineEachCall) {
    // Covers the three forms of a line: number with name, withheld with no number, and number
    // alone. The year is not shown.
    const QList<CallEvent> calls{
        Missed("0312345678", QTime(9, 5), "山田"),
        Missed(kWithheldNumber, QTime(9, 7)),
        Missed("0501234567", QTime(23, 59)),
    };
    EXPECT_EQ(MissedCallSummary::Text(calls), "不在着信 3 件\n"
                                              "12/18 09:05 0312345678（山田）\n"
                                              "12/18 09:07 非通知着信\n"
                                              "12/18 23:59 0501234567");
}

TEST(MissedCallSummary, TenListedAndTheRestCounted) {
    QList<CallEvent> calls;
    // Call i has the number ending in i, padded to two digits, and rings at minute i: i = 9 gives
    // 0300000009 at 09:09, the last one listed.
    for (int i = 0; i < 12; ++i)
        calls.append(Missed(QStringLiteral("03000000%1").arg(i, 2, 10, QChar('0')), QTime(9, i)));
    const QStringList lines = MissedCallSummary::Text(calls).split('\n');
    ASSERT_EQ(lines.size(), 12) << "the count, ten calls, the rest";
    EXPECT_EQ(lines.first(), "不在着信 12 件");
    EXPECT_EQ(lines[1], "12/18 09:00 0300000000");
    EXPECT_EQ(lines[10], "12/18 09:09 0300000009");
    // 12 calls less the 10 listed leave 2.
    EXPECT_EQ(lines.last(), "ほか 2 件");
}

TEST(MissedCallSummary, BurstIsOneNotice) {
    Notices notices;
    QSignalSpy said(&notices, &Notices::said);
    MissedCallSummary summary(notices);
    // Shortens the pause that has to pass without a new call before the summary is told.
    summary.SetQuietMs(50);
    const QList<CallEvent> burst{Missed("0312345678", QTime(9, 5)),
                                 Missed("0322222222", QTime(9, 6)),
                                 Missed("0333333333", QTime(9, 7))};
    for (const CallEvent& call : burst)
        summary.Add(call);
    // No event loop has run since the first Add, so no timer can have fired yet.
    EXPECT_EQ(said.size(), 0) << "told only when the burst is over";
    ASSERT_TRUE(WaitUntil([&] { return said.size() == 1; }));
    // Three quiet periods more, time enough for a second notice to show up if the calls were told
    // singly.
    SpinEvents(150);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0][0].value<Notice>().text, MissedCallSummary::Text(burst));

    // The next burst is told on its own.
    summary.Add(Missed("0344444444", QTime(10, 0)));
    ASSERT_TRUE(WaitUntil([&] { return said.size() == 2; }));
    // A count of 1 shows that the first three calls were cleared once they had been told.
    EXPECT_TRUE(said[1][0].value<Notice>().text.startsWith("不在着信 1 件\n"));
}

} // namespace
