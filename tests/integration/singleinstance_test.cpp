// One RingWatch per user: the real program, started twice in a throw-away profile.
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, SecondStartEndsAtOnceWithCodeZero) {
    QTemporaryDir home;
    QDir(home.path()).mkpath("run");
    QFile::setPermissions(home.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(home.path());
    first.start(RINGWATCH_BINARY, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(
        WaitUntil([&] { return QFile::exists(home.filePath("run/RingWatch.lock")); }, 10000));
    ASSERT_TRUE(WaitUntil(
        [&] { return QFile::exists(home.filePath("config/BRINDLEAF/RingWatch.conf")); }, 10000))
        << "the first instance loads its settings";

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(home.path());
    second.start(RINGWATCH_BINARY, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first one keeps running";

    StopProcess(first);
}

} // namespace
