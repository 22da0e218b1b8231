// One RingWatch per user: the real program, started twice in a throw-away profile.
#include "testkit/process.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    EXPECT_TRUE(WaitUntil([&] {
        return ringwatch.output().contains("another start asked for the settings window");
    })) << ringwatch.output().toStdString();
}

// A crash leaves the lock and the socket file behind: the next start takes both over, and a
// start after it still reaches it.
TEST(SingleInstance, LeftoversOfACrashAreTakenOver) {
    RingWatchProcess ringwatch;
    QProcess crashed;
    ASSERT_TRUE(ringwatch.Start(crashed));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(ringwatch.lockFile()); }, 10000));
    const QString socket = QDir(ringwatch.home()).filePath("run/RingWatch.socket");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket); }, 10000));
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(5000));
    ASSERT_TRUE(QFile::exists(socket)) << "the killed instance left its socket";

    ASSERT_TRUE(ringwatch.Start());
    ASSERT_TRUE(WaitUntil([&] { return ringwatch.output().contains("files in"); }, 10000));
    QProcess second;
    ASSERT_TRUE(ringwatch.Start(second));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(ringwatch.process().state(), QProcess::Running);
    EXPECT_TRUE(WaitUntil([&] {
        return ringwatch.output().contains("another start asked for the settings window");
    })) << ringwatch.output().toStdString();
}

// A kill while the settings were written leaves an empty lock and a temporary copy beside
// them: the next start clears both at once instead of waiting half a minute for the lock.
TEST(SingleInstance, SettingsLeftoversOfAKillAreCleared) {
    RingWatchProcess ringwatch;
    ringwatch.SetSetting("Domain", "127.0.0.1");
    const QString folder = QFileInfo(ringwatch.settingsFile()).absolutePath();
    for (const QString name : {"RingWatch.conf.lock", "RingWatch.conf.Ab12Cd"}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(ringwatch.Start());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ringwatch.output().contains("removed the lock") &&
                   ringwatch.output().contains("RingWatch.conf.Ab12Cd left unfinished");
        },
        10000))
        << ringwatch.output().toStdString();
    EXPECT_FALSE(QFile::exists(folder + "/RingWatch.conf.Ab12Cd"));
    // It runs on: a second start still reaches it.
    QProcess second;
    ASSERT_TRUE(ringwatch.Start(second));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_TRUE(WaitUntil([&] {
        return ringwatch.output().contains("another start asked for the settings window");
    })) << ringwatch.output().toStdString();
}

} // namespace
