// One RingWatch per user: the real program, started twice in a throw-away profile.
#include "testkit/process.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/wait.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, SecondStartEndsAtOnceWithCodeZero) {
    RingWatchProcess ringwatch;
    ASSERT_TRUE(ringwatch.Start());
    ASSERT_TRUE(WaitUntil(
        [&] { return QFile::exists(QDir(ringwatch.home()).filePath("run/RingWatch.lock")); },
        10000));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(ringwatch.settingsFile()); }, 10000))
        << "the first instance loads its settings";

    QProcess second;
    ASSERT_TRUE(ringwatch.Start(second));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(ringwatch.process().state(), QProcess::Running) << "the first one keeps running";
}

} // namespace
