#pragma once

// The real programs as a launcher or systemd starts them, in a network namespace of the test's
// own (needs root), so that the fixed ports (SIP 5983, the registrar's 5060) are the test's
// alone.
#include "testkit/kamailio.h"
#include "testkit/netns.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

// Which file a name leads to; 0 when none.
inline ino_t Inode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

class RealProcess : public ::testing::Test {
protected:
    // Loopback for the peers, and one adapter with an address for RingWatch to announce.
    static void SetUpTestSuite() { skipReason_ = EnterTestNetwork({LanAdapter()}); }
    void SetUp() override {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
        ASSERT_TRUE(ringwatch.UsePrivateCopy());
        ringwatch.SetSetting("Domain", "127.0.0.1");
        ringwatch.SetSetting("HistoryFile", 1);
    }
    QString Home(const QString& name) const { return QDir(ringwatch.home()).filePath(name); }

    // Kamailio as the router on port 5060, and RingWatch set to log in to it at start with the
    // password (stored in clear, as an earlier release or a hand-written profile has it).
    void StartRegistrar(const QString& password) {
        registrar = std::make_unique<KamailioRegistrar>();
        QString error;
        ASSERT_TRUE(registrar->Start(5060, "ringwatch.test", password, &error))
            << error.toStdString();
        ringwatch.SetSetting("Password", password);
        ringwatch.SetSetting("AutoConnect", 1);
    }
    // Whether RingWatch has said its log-in to the registrar `times` times within the time.
    ::testing::AssertionResult LoggedIn(qsizetype times = 1, int ms = 15000) {
        if (WaitUntil([&] { return ringwatch.output().count("logged in to 127.0.0.1") >= times; },
                      ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "not logged in:\n"
               << ringwatch.output().toStdString()
               << (registrar ? registrar->output().toStdString() : std::string());
    }

    RingWatchProcess ringwatch;
    std::unique_ptr<KamailioRegistrar> registrar;
    static inline std::string skipReason_;
};
