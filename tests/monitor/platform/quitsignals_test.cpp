#include "monitor/platform/quitsignals.h"
#include "testkit/wait.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The three signals arrive as Qt signals on the event loop, in order; the process lives on.
TEST(QuitSignals, ArriveThroughTheEventLoop) {
    QuitSignals quit;
    QString error;
    ASSERT_TRUE(quit.Install(&error)) << error.toStdString();
    QSignalSpy spy(&quit, &QuitSignals::received);
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(::raise(s), 0);
    EXPECT_TRUE(spy.isEmpty()) << "nothing happens inside the handler";
    ASSERT_TRUE(WaitUntil([&] { return spy.size() == 3; }));
    EXPECT_EQ(spy[0][0].toInt(), SIGTERM);
    EXPECT_EQ(spy[1][0].toInt(), SIGINT);
    EXPECT_EQ(spy[2][0].toInt(), SIGHUP);
    EXPECT_STREQ(QuitSignals::Name(SIGHUP), "SIGHUP");

    QuitSignals second;
    EXPECT_FALSE(second.Install(&error)) << "one per process";
}

// Once the object is gone, the default action is back (checked without dying: the handler).
TEST(QuitSignals, DefaultActionBackAfterwards) {
    {
        QuitSignals quit;
        QString error;
        ASSERT_TRUE(quit.Install(&error));
    }
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

} // namespace
