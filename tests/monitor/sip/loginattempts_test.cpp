// The attempts of a log-in on their own: the pauses, one attempt waiting at a time, whose
// failure is told.
#include "monitor/sip/loginattempts.h"
#include "testkit/wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(LoginAttemptsTest, PausesDoubleUpToTheLongestOneAtATime) {
    LoginAttempts attempts;
    attempts.firstPauseMs = 1000;
    attempts.longestPauseMs = 5000;
    // ScheduleNext() returns the pause in ms, or -1 when it schedules nothing.
    EXPECT_EQ(attempts.ScheduleNext(), -1) << "no log-in under way";
    attempts.Begin(true);
    EXPECT_TRUE(attempts.TellUser()) << "the user's first attempt";
    QList<qint64> pauses;
    for (int i = 0; i < 5; ++i) {
        pauses.append(attempts.ScheduleNext());
        EXPECT_EQ(attempts.ScheduleNext(), -1) << "one attempt waits at a time";
        EXPECT_FALSE(attempts.TellUser()) << "the attempts after the first are quiet";
        // No event loop runs here, so the timer cannot fire; taking the waiting attempt by hand
        // lets the next round schedule again instead of getting -1.
        attempts.TakeNext();
    }
    // The fourth pause would double to 8000 and is cut to longestPauseMs, 5000, where it stays.
    EXPECT_EQ(pauses, (QList<qint64>{1000, 2000, 4000, 5000, 5000}));
    attempts.Begin(false);
    EXPECT_FALSE(attempts.TellUser()) << "a log-in of the program's own";
    EXPECT_EQ(attempts.ScheduleNext(), 1000) << "a new log-in starts from the first pause";
    // The 1000 ms attempt is still waiting here, so End() has a running timer to stop.
    attempts.End();
    EXPECT_FALSE(attempts.Trying());
    EXPECT_FALSE(attempts.Timer().isActive());
}

TEST(LoginAttemptsTest, TheNextAttemptIsDueAfterItsPause) {
    LoginAttempts attempts;
    attempts.firstPauseMs = 50;
    QSignalSpy due(&attempts, &LoginAttempts::due);
    attempts.Begin(true);
    attempts.ScheduleNext();
    // The 2000 ms is only an upper limit; wait() returns once the 50 ms pause has run out.
    ASSERT_TRUE(due.wait(2000));
    EXPECT_EQ(due.size(), 1);
    EXPECT_TRUE(attempts.Trying());
}

} // namespace
