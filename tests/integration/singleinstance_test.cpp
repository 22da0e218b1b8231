// One RingWatch per user: the real program, started twice in a throw-away profile.
#include "testkit/process.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/smalldisk.h"
#include "testkit/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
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

// A lock that names no process (a start killed between making it and writing its number, or a
// file made by hand) is taken over, said once; a lock whose holder lives but does not answer,
// or no room for any lock, is said and ends the start with a status that is not 0 (systemd
// then sees a failure, not a clean stop).
TEST(SingleInstance, LockThatCannotBeHadIsSaidAndEndsNonZero) {
    {
        SCOPED_TRACE("a lock naming no process");
        RingWatchProcess ringwatch;
        ASSERT_TRUE(ringwatch.UsePrivateCopy()); // --headless hands over to its companion
        QDir().mkpath(QFileInfo(ringwatch.lockFile()).absolutePath());
        QFile empty(ringwatch.lockFile());
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        ASSERT_TRUE(ringwatch.Start({"--headless"}));
        ASSERT_TRUE(WaitUntil([&] { return ringwatch.output().contains("files in"); }, 10000))
            << ringwatch.output().toStdString();
        EXPECT_EQ(ringwatch.output().count("that named no process"), 1);
        EXPECT_EQ(ringwatch.process().state(), QProcess::Running);
    }
    {
        SCOPED_TRACE("a live holder that does not answer");
        RingWatchProcess ringwatch;
        ASSERT_TRUE(ringwatch.UsePrivateCopy());
        QDir().mkpath(QFileInfo(ringwatch.lockFile()).absolutePath());
        QLockFile held(ringwatch.lockFile()); // this test process, which answers nothing
        ASSERT_TRUE(held.tryLock(0));
        ASSERT_TRUE(ringwatch.Start({"--headless"}));
        ASSERT_TRUE(ringwatch.WaitForExit(10000));
        EXPECT_EQ(ringwatch.process().exitCode(), 1);
        EXPECT_TRUE(ringwatch.output().contains(
            QStringLiteral("is held by process %1, which does not answer")
                .arg(QCoreApplication::applicationPid())))
            << ringwatch.output().toStdString();
    }
    {
        SCOPED_TRACE("a full runtime folder");
        RingWatchProcess ringwatch;
        ASSERT_TRUE(ringwatch.UsePrivateCopy());
        const QString runtime = QFileInfo(ringwatch.lockFile()).absolutePath();
        QDir().mkpath(runtime);
        SmallDisk disk(runtime, 64);
        if (!disk.problem().isEmpty())
            GTEST_SKIP() << disk.problem().toStdString();
        // A runtime folder is the user's alone; Qt takes another for one that is not.
        ASSERT_TRUE(QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        ASSERT_TRUE(disk.Fill());
        ASSERT_TRUE(ringwatch.Start({"--headless"}));
        ASSERT_TRUE(ringwatch.WaitForExit(10000)) << ringwatch.output().toStdString();
        EXPECT_EQ(ringwatch.process().exitCode(), 1);
        EXPECT_TRUE(ringwatch.output().contains(runtime + " is full"))
            << ringwatch.output().toStdString();
    }
}

} // namespace
