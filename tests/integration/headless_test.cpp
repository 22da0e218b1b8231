// RingWatch as a launcher or systemd starts it: --headless against Kamailio, the windowed program
// offscreen, both ending on the quit signals; the data folder, the SIP port taken, one instance
// across modes.
#include "common/callwire.h"
#include "monitor/sip/sipclient.h"
#include "testkit/files.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "tests/integration/realprocess.h"
#include "tests/support/require.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUdpSocket>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The shared libraries a running process has mapped.
QString MappedLibraries(qint64 pid) {
    return ReadFile(QStringLiteral("/proc/%1/maps").arg(pid));
}

// Headless: logs in to a real registrar, handles a call through it (call file, call log), and
// ends on SIGTERM as 終了 does, without Qt Gui or Widgets ever loaded.
TEST_F(RealProcess, HeadlessRegistersHandlesACallAndEndsOnSigterm) {
    REQUIRE_KAMAILIO();
    ASSERT_NO_FATAL_FAILURE(StartRegistrar("pw-headless"));
    ASSERT_TRUE(WriteFile(Home("address.lst"), "0312345678,山田\r\n"));
    ASSERT_TRUE(ringwatch.Start({"--headless", "-L"}));
    ASSERT_TRUE(LoggedIn());
    EXPECT_TRUE(ringwatch.output().contains("running without windows"));

    const QString maps = MappedLibraries(ringwatch.process().processId());
    ASSERT_FALSE(maps.isEmpty());
    EXPECT_TRUE(maps.contains("libQt6Core")) << "the right process was read";
    EXPECT_FALSE(maps.contains("libQt6Gui")) << "no Qt Gui in a run without windows";
    EXPECT_FALSE(maps.contains("libQt6Widgets"));
    EXPECT_FALSE(maps.contains("libcurl")) << "loaded with the first call e-mail only";

    UdpPeer caller;
    caller.sendTo(registrar->port(),
                  sample::CallerInvite(registrar->port(), caller.port(),
                                       "\"0312345678\" <sip:0312345678@127.0.0.1>", "headless1"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Home("data.txt")); }, 10000))
        << ringwatch.output().toStdString();
    EXPECT_EQ(ReadFile(Home("data.txt")), "山田\r\n1\r\n");
    // The call file comes first; the call log follows off the call path.
    ASSERT_TRUE(WaitUntil([&] { return ringwatch.history().size() == 1; }, 5000));
    EXPECT_TRUE(ringwatch.history()[0].endsWith(",0312345678"));
    // Its stderr line was written before the log line, but may reach this side's pipe later.
    EXPECT_TRUE(WaitUntil(
        [&] { return ringwatch.output().contains("call from 0312345678 (山田)"); }, 5000));

    // The next call file waits ready beside it (one byte, its page in memory); the second call
    // goes through it.
    const QString next = Home(".data.txt.next");
    ASSERT_TRUE(
        WaitUntil([&] { return QFileInfo(next).exists() && QFileInfo(next).size() == 1; }, 5000));
    const ino_t prepared = Inode(next);
    caller.sendTo(registrar->port(),
                  sample::CallerInvite(registrar->port(), caller.port(),
                                       "\"0312345678\" <sip:0312345678@127.0.0.1>", "headless2"));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(Home("data.txt")) == "山田\r\n2\r\n"; }, 10000))
        << ringwatch.output().toStdString();
    EXPECT_EQ(Inode(Home("data.txt")), prepared) << "the prepared file became the call file";
    ASSERT_TRUE(WaitUntil([&] { return ringwatch.history().size() == 2; }, 5000));

    ASSERT_TRUE(QFile::exists(ringwatch.lockFile()));
    ringwatch.Signal(SIGTERM);
    ASSERT_TRUE(ringwatch.WaitForExit());
    EXPECT_EQ(ringwatch.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ringwatch.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(ringwatch.lockFile())) << "the lock is freed";
    EXPECT_EQ(ringwatch.output().count("SIGTERM received; ending"), 1)
        << ringwatch.output().toStdString();
    EXPECT_EQ(ringwatch.history().size(), 2) << "the call log saved as at a normal end";
    EXPECT_EQ(QDir(ringwatch.home()).entryList({"*data.txt*"}, QDir::Files | QDir::Hidden),
              QStringList{"data.txt"})
        << "nothing left beside the call file at the end";
    const QString log = ReadFile(ringwatch.programFolder() + "/RingWatch.log");
    EXPECT_TRUE(log.contains(" →\r\nREGISTER sip:127.0.0.1 SIP/2.0\r\n")) << "the -L log saved";
    EXPECT_TRUE(log.contains("INVITE sip:3@")) << log.toStdString();
}

// A profile written by hand with its passwords in clear text: the first start stores them
// protected at once (one line says so) and logs in with them; nothing of them in clear is left
// in the settings or the runtime folder; a second start has nothing to say about them.
TEST_F(RealProcess, PasswordsWrittenInClearAreProtectedAtStart) {
    REQUIRE_KAMAILIO();
    ASSERT_NO_FATAL_FAILURE(StartRegistrar("Router-Pa55word"));
    ringwatch.SetSetting("SMTP_PASSWD", "Mail-Pa55word");
    ringwatch.SetSetting("MQTT/Password", "Broker-Pa55word");
    auto inClear = [&] {
        QStringList found;
        QDirIterator files(ringwatch.home(), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.endsWith(".log") && ReadFile(path).contains("Pa55word"))
                found.append(path);
        }
        return found;
    };
    ASSERT_EQ(inClear(), QStringList{ringwatch.settingsFile()}) << "as the user wrote it";

    ASSERT_TRUE(ringwatch.Start({"--headless"}));
    ASSERT_TRUE(LoggedIn());
    EXPECT_EQ(ringwatch.output().count("passwords written in clear text are now stored encrypted: "
                                       "Password, SMTP_PASSWD, MQTT/Password"),
              1)
        << ringwatch.output().toStdString();
    EXPECT_EQ(inClear(), QStringList()) << "the settings and the runtime folder";
    ringwatch.Signal(SIGTERM);
    ASSERT_TRUE(ringwatch.WaitForExit());

    QProcess again;
    ASSERT_TRUE(ringwatch.Start(again, {"--headless"}));
    QString said;
    ASSERT_TRUE(WaitUntil(
        [&] {
            said += QString::fromLocal8Bit(again.readAll());
            return said.contains("logged in to 127.0.0.1");
        },
        15000))
        << said.toStdString();
    EXPECT_FALSE(said.contains("stored encrypted"));
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(10000));
    EXPECT_EQ(inClear(), QStringList());
}

// The SIP port taken by another program: the reason is said once, on its own line, and the
// attempts after it are quiet while the program goes on trying.
TEST_F(RealProcess, SipPortTakenIsSaidOnce) {
    QUdpSocket squatter;
    ASSERT_TRUE(
        squatter.bind(QHostAddress::AnyIPv4, SipClient::kListenPort, QUdpSocket::DontShareAddress));
    ringwatch.SetSetting("AutoConnect", 1);
    ASSERT_TRUE(ringwatch.Start({"--headless"}));
    const QString said = "log-in: cannot listen on UDP port 5983: ";
    ASSERT_TRUE(
        WaitUntil([&] { return ringwatch.output().count("no answer from 127.0.0.1") >= 1; }, 15000))
        << ringwatch.output().toStdString();
    SpinEvents(3000); // the next attempt comes 2 s later

    const QStringList lines = ringwatch.output().split('\n');
    const QStringList failures = lines.filter(said);
    ASSERT_EQ(failures.size(), 1) << ringwatch.output().toStdString();
    const QString reason = failures[0].section(said, 1).trimmed();
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_EQ(lines.filter(reason).size(), 1) << "no second line with the bare reason:\n"
                                              << ringwatch.output().toStdString();
    ringwatch.Signal(SIGTERM);
    ASSERT_TRUE(ringwatch.WaitForExit());
    EXPECT_EQ(ringwatch.process().exitCode(), 0);
}

// The windowed program (offscreen, as the systemd unit of old ran it) ends cleanly on each of
// the three signals, with its -L log saved beside the program and its lock freed.
class WindowedSignal : public RealProcess, public ::testing::WithParamInterface<int> {};

TEST_P(WindowedSignal, EndsCleanlyWithTheSipLogSaved) {
    const int signal = GetParam();
    UdpPeer router(5060); // the router answers nothing: the REGISTER is all the log holds
    ASSERT_TRUE(router.bound());
    ringwatch.SetSetting("AutoConnect", 1);
    ASSERT_TRUE(ringwatch.Start({"-L"}));
    const QString request = router.receive(15000);
    ASSERT_TRUE(request.startsWith("REGISTER sip:127.0.0.1 SIP/2.0"))
        << ringwatch.output().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(ringwatch.lockFile()); }));

    ringwatch.Signal(signal);
    ASSERT_TRUE(ringwatch.WaitForExit());
    EXPECT_EQ(ringwatch.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ringwatch.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(ringwatch.lockFile()));
    const QString log = ReadFile(ringwatch.programFolder() + "/RingWatch.log");
    EXPECT_TRUE(log.contains(" →\r\nREGISTER sip:127.0.0.1 SIP/2.0\r\n")) << log.toStdString();
    EXPECT_TRUE(ringwatch.output().contains("SIP log saved to"));
    EXPECT_TRUE(ringwatch.output().contains(" received; ending"))
        << ringwatch.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowedSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

// Started by a launcher (--data-folder), RingWatch finds and writes its files in the user's data
// folder, whatever the working directory: the address book, the call file, the call log and the
// -L log.
TEST_F(RealProcess, LauncherStartKeepsItsFilesInTheDataFolder) {
    ASSERT_TRUE(QDir().mkpath(ringwatch.dataFolder()));
    const QString data = ringwatch.dataFolder();
    ASSERT_TRUE(WriteFile(data + "/address.lst", "0312345678,山田\r\n"));
    UdpPeer router(5060); // answers nothing: the REGISTER is what the -L log holds
    ASSERT_TRUE(router.bound());
    ringwatch.SetSetting("AutoConnect", 1);
    ASSERT_TRUE(ringwatch.Start({"--data-folder", "-L"}));
    ASSERT_TRUE(WaitUntil([&] { return ringwatch.output().contains("files in " + data); }, 10000))
        << ringwatch.output().toStdString();

    // Registering is the last step of the start: the call listeners are open by then.
    ASSERT_TRUE(router.receive(15000).startsWith("REGISTER sip:127.0.0.1 SIP/2.0"));
    router.sendTo(kSyslogPort, "TEL[**/*] InComing Call from 0312345678");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(data + "/data.txt"); }, 10000))
        << ringwatch.output().toStdString();
    EXPECT_EQ(ReadFile(data + "/data.txt"), "山田\r\n1\r\n");
    EXPECT_TRUE(
        WaitUntil([&] { return ReadFile(data + "/history.txt").contains(",0312345678"); }, 5000));
    EXPECT_FALSE(QFile::exists(Home("data.txt"))) << "nothing in the working directory";

    ringwatch.Signal(SIGTERM);
    ASSERT_TRUE(ringwatch.WaitForExit());
    EXPECT_TRUE(ReadFile(data + "/RingWatch.log").contains("REGISTER sip:127.0.0.1 SIP/2.0"))
        << "the -L log saved in the data folder";
    EXPECT_FALSE(QFile::exists(ringwatch.programFolder() + "/RingWatch.log"));
}

// One RingWatch per user whatever the mode: a second start, with or without windows, asks the
// first for its window and ends at once with code 0 while the first keeps running.
TEST_F(RealProcess, SingleInstanceAcrossModes) {
    for (const auto& [first, second] : {std::pair<QStringList, QStringList>{{"--headless"}, {}},
                                        std::pair<QStringList, QStringList>{{}, {"/HEADLESS"}}}) {
        ASSERT_TRUE(ringwatch.Start(first));
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(ringwatch.lockFile()); }, 10000));
        QProcess other;
        ASSERT_TRUE(ringwatch.Start(other, second));
        ASSERT_TRUE(other.waitForFinished(10000));
        EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(other.exitCode(), 0);
        EXPECT_EQ(ringwatch.process().state(), QProcess::Running);
        // The second start asked the first for its window before it ended.
        EXPECT_TRUE(WaitUntil([&] {
            return ringwatch.output().count("another start asked for the settings window") ==
                   (first.isEmpty() ? 2 : 1);
        })) << ringwatch.output().toStdString();
        ringwatch.Signal(SIGTERM);
        ASSERT_TRUE(ringwatch.WaitForExit());
        EXPECT_EQ(ringwatch.process().exitCode(), 0);
    }
}

} // namespace
