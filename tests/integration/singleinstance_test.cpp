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

// The id of a process that has ended.
qint64 EndedProcessId() {
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    if (!ended.waitForStarted(5000))
        return 0;
    const qint64 pid = ended.processId();
    ended.waitForFinished(5000);
    return pid;
}

void MakeFile(const QString& path, QFileDevice::Permissions permissions = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("Password=secret\n");
    file.close();
    if (permissions) {
        ASSERT_TRUE(file.setPermissions(permissions));
    }
}

// A kill while the settings, the call file or the call log were written leaves an empty lock,
// temporary copies under the program's own names and a private folder of settings copies: the next
// start clears them at once. The user's own files that look alike, and what a live process holds,
// stay.
TEST(SingleInstance, SettingsLeftoversOfAKillAreCleared) {
    RingWatchProcess ringwatch;
    ringwatch.SetSetting("Domain", "127.0.0.1");
    ringwatch.SetSetting("HistoryFile", 1);
    const QString folder = QFileInfo(ringwatch.settingsFile()).absolutePath();
    const QString work = ringwatch.home(), runtime = QFileInfo(ringwatch.lockFile()).absolutePath();
    const qint64 ended = EndedProcessId(), live = QCoreApplication::applicationPid();
    ASSERT_GT(ended, 0);
    const auto own = [](const QString& in, const QString& name, qint64 pid) {
        return QStringLiteral("%1/.%2~rw%3.ab12cd").arg(in, name).arg(pid);
    };
    const QStringList cleared = {folder + "/RingWatch.conf.lock",
                                 own(folder, "RingWatch.conf", ended), own(work, "data.txt", ended),
                                 own(work, "history.txt", ended)};
    const QStringList kept = {
        folder + "/RingWatch.conf.backup", folder + "/RingWatch.conf.old001",
        folder + "/RingWatch.conf.Ab12Cd", own(folder, "RingWatch.conf", live),
        work + "/data.txt.Xy12Ab",         own(work, "data.txt", live),
        work + "/history.txt.2026",        own(work, "history.txt", live)};
    for (const QString& path : cleared + kept)
        MakeFile(path,
                 path.endsWith("old001") ? QFileDevice::ReadOwner : QFileDevice::Permissions{});
    QFile::resize(folder + "/RingWatch.conf.lock", 0);
    const QString staging = QStringLiteral("%1/RingWatch-%2-Qw12Er").arg(runtime).arg(ended);
    const QString living = QStringLiteral("%1/RingWatch-%2-Qw12Er").arg(runtime).arg(live);
    for (const QString& path : {staging, living, runtime + "/RingWatch-notes"}) {
        ASSERT_TRUE(QDir().mkpath(path));
        MakeFile(path + "/copy-1.conf");
    }

    ASSERT_TRUE(ringwatch.Start());
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QString said = ringwatch.output();
            return said.contains("removed the lock") &&
                   said.contains(cleared[1] + " left unfinished") &&
                   said.contains(cleared[2] + " left unfinished") &&
                   said.contains(cleared[3] + " left unfinished") &&
                   said.contains("removed the private folder " + staging);
        },
        10000))
        << ringwatch.output().toStdString();
    for (const QString& path : cleared)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(staging));
    for (const QString& path : kept + QStringList{living, runtime + "/RingWatch-notes/copy-1.conf"})
        EXPECT_TRUE(QFileInfo::exists(path))
            << path.toStdString() << " is not the program's to remove";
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
