// The real programs as a launcher or systemd starts them, in a network namespace of the test's
// own (needs root), so that the fixed ports (SIP 5983, the registrar's 5060) are the test's
// alone: RingWatch --headless against Kamailio, and both modes ending on the quit signals.
#include "common/callwire.h"
#include "monitor/sip/sipclient.h"
#include "testkit/files.h"
#include "testkit/kamailio.h"
#include "testkit/netns.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"
#include "tests/support/require.h"

#include "common/textfile.h"
#include "monitor/store/settingsfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Which file a name leads to; 0 when none.
ino_t Inode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The shared libraries a running process has mapped.
QString MappedLibraries(qint64 pid) {
    return ReadFile(QStringLiteral("/proc/%1/maps").arg(pid));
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

    RingWatchProcess ringwatch;
    static inline std::string skipReason_;
};

// Headless: logs in to a real registrar, handles a call through it (call file, call log), and
// ends on SIGTERM as 終了 does, without Qt Gui or Widgets ever loaded.
TEST_F(RealProcess, HeadlessRegistersHandlesACallAndEndsOnSigterm) {
    REQUIRE_KAMAILIO();
    KamailioRegistrar registrar;
    QString error;
    ASSERT_TRUE(registrar.Start(5060, "ringwatch.test", "pw-headless", &error))
        << error.toStdString();
    ringwatch.SetSetting("Password", "pw-headless"); // as an earlier release stored it
    ringwatch.SetSetting("AutoConnect", 1);
    ASSERT_TRUE(WriteFile(Home("address.lst"), "0312345678,山田\r\n"));
    ASSERT_TRUE(ringwatch.Start({"--headless", "-L"}));
    ASSERT_TRUE(
        WaitUntil([&] { return ringwatch.output().contains("logged in to 127.0.0.1"); }, 15000))
        << ringwatch.output().toStdString() << registrar.output().toStdString();
    EXPECT_TRUE(ringwatch.output().contains("running without windows"));

    const QString maps = MappedLibraries(ringwatch.process().processId());
    ASSERT_FALSE(maps.isEmpty());
    EXPECT_TRUE(maps.contains("libQt6Core")) << "the right process was read";
    EXPECT_FALSE(maps.contains("libQt6Gui")) << "no Qt Gui in a run without windows";
    EXPECT_FALSE(maps.contains("libQt6Widgets"));
    EXPECT_FALSE(maps.contains("libcurl")) << "loaded with the first call e-mail only";

    UdpPeer caller;
    caller.sendTo(registrar.port(),
                  sample::CallerInvite(registrar.port(), caller.port(),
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
    caller.sendTo(registrar.port(),
                  sample::CallerInvite(registrar.port(), caller.port(),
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
    KamailioRegistrar registrar;
    QString error;
    ASSERT_TRUE(registrar.Start(5060, "ringwatch.test", "Router-Pa55word", &error))
        << error.toStdString();
    ringwatch.SetSetting("Password", "Router-Pa55word");
    ringwatch.SetSetting("SMTP_PASSWD", "Mail-Pa55word");
    ringwatch.SetSetting("MQTT/Password", "Broker-Pa55word");
    ringwatch.SetSetting("AutoConnect", 1);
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
    ASSERT_TRUE(
        WaitUntil([&] { return ringwatch.output().contains("logged in to 127.0.0.1"); }, 15000))
        << ringwatch.output().toStdString();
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

// A number made to disguise itself (turned around by U+202E, hidden by U+200B) reaches no file
// and no line as it came: what is written and said is the number alone.
TEST_F(RealProcess, DisguisedNumberIsWrittenPlain) {
    ASSERT_TRUE(ringwatch.Start({"--headless"}));
    ASSERT_TRUE(
        WaitUntil([&] { return ringwatch.output().contains("running without windows"); }, 10000));
    UdpPeer router;
    router.sendTo(kSyslogPort, "<13>Dec 17 10:00:00 router TEL[**/*] InComing Call from "
                               "\xE2\x80\xAE"
                               "8765\xE2\x80\x8B"
                               "4321030");
    ASSERT_TRUE(WaitUntil([&] { return ringwatch.history().size() == 1; }, 10000))
        << ringwatch.output().toStdString();
    EXPECT_TRUE(ringwatch.history()[0].endsWith(",87654321030"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Home("data.txt")); }));
    EXPECT_EQ(ReadFile(Home("data.txt")), "87654321030\r\n1\r\n");
    EXPECT_TRUE(WaitUntil([&] { return ringwatch.output().contains("call from 87654321030 "); }))
        << ringwatch.output().toStdString();
    for (const QString& mark : {QString(QChar(0x202e)), QString(QChar(0x200b))})
        EXPECT_FALSE(ringwatch.output().contains(mark));
}

// A flood of offers with Call-IDs of 60,000 bytes from any host: every one is a call, and what
// is kept of them — the memory of offers in the settings — stays a few bytes an offer.
TEST_F(RealProcess, LongCallIdsKeepTheSettingsSmall) {
    ringwatch.SetSetting("AutoConnect", 1); // the SIP socket listens from the first attempt on
    ringwatch.SetSetting("EventMode", 1);   // no call file, no program set: the flood alone
    ASSERT_TRUE(ringwatch.Start({"--headless"}));
    ASSERT_TRUE(
        WaitUntil([&] { return ringwatch.output().contains("logging in to 127.0.0.1"); }, 15000))
        << ringwatch.output().toStdString();
    SpinEvents(500); // the socket listens before the first REGISTER leaves
    UdpPeer lan;
    // Sent in rounds that a socket's default buffer (212 KB) holds whole, so that a slow machine
    // (an emulated one) handles every offer instead of dropping some of the 18 MB sent at once.
    const int offers = 300, round = 3;
    for (int i = 0; i < offers; ++i) {
        lan.sendTo(SipClient::kListenPort,
                   sample::RouterInvite("\"0312345678\" <sip:0312345678@127.0.0.1>",
                                        sample::kCalled, QStringLiteral("b%1").arg(i),
                                        QString(60000, u'a') + QString::number(i))
                       .toUtf8());
        if ((i + 1) % round == 0) {
            ASSERT_TRUE(WaitUntil([&] { return ringwatch.history().size() == i + 1; }, 30000))
                << ringwatch.history().size() << " of " << i + 1;
        }
    }
    ringwatch.Signal(SIGTERM);
    ASSERT_TRUE(ringwatch.WaitForExit());
    EXPECT_LT(QFileInfo(ringwatch.settingsFile()).size(), 64 * 1024)
        << "15 MB when the Call-IDs were kept whole";
}

// Between calls the program holds no file of the working folder open (the call file made ready
// for the next call included), so that its file system can be remounted read-only or unmounted.
TEST_F(RealProcess, NoFileOfTheWorkingFolderIsHeldOpenBetweenCalls) {
    ringwatch.SetSetting("EventMode", 0);
    ASSERT_TRUE(ringwatch.Start({"--headless"}));
    ASSERT_TRUE(
        WaitUntil([&] { return ringwatch.output().contains("running without windows"); }, 10000));
    UdpPeer router;
    router.sendTo(kSyslogPort, "TEL[**/*] InComing Call from 0312345678");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Home(".data.txt.next")); }, 10000))
        << "the next call file is made ready after the call: " << ringwatch.output().toStdString();
    const auto held = [&] {
        QStringList open;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(ringwatch.process().processId());
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (QFileInfo(fd.symLinkTarget()).absolutePath() ==
                QDir(ringwatch.home()).absolutePath())
                open.append(fd.symLinkTarget());
        return open;
    };
    EXPECT_TRUE(WaitUntil([&] { return held().isEmpty(); }, 5000))
        << held().join(' ').toStdString();
}

// One stray quote in a hand-written settings file: the line is named, the router password and
// the settings after it are used as written, and a run with calls and a signal leaves the file
// byte for byte as it was.
TEST_F(RealProcess, DamagedSettingsFileIsNamedUsedAndKept) {
    const QByteArray damaged = "[General]\nNote=\"x\nPassword=Router-Pa55word\nHistoryFile=1\n";
    ASSERT_TRUE(WriteFile(ringwatch.settingsFile(), damaged));
    ASSERT_TRUE(ringwatch.Start({"--headless"}));
    ASSERT_TRUE(
        WaitUntil([&] { return ringwatch.output().contains("running without windows"); }, 10000))
        << ringwatch.output().toStdString();
    EXPECT_TRUE(ringwatch.output().contains("at line 2 (a quote that is never closed)"))
        << ringwatch.output().toStdString();
    UdpPeer router;
    router.sendTo(kSyslogPort, "TEL[**/*] InComing Call from 0312345678");
    EXPECT_TRUE(WaitUntil([&] { return ringwatch.history().size() == 1; }, 10000))
        << "HistoryFile=1, after the damaged line, is used";
    ringwatch.Signal(SIGTERM);
    ASSERT_TRUE(ringwatch.WaitForExit());
    EXPECT_EQ(ReadFile(ringwatch.settingsFile()).toUtf8(), damaged);
    EXPECT_EQ(ringwatch.output().count("until settings are stored"), 2)
        << "said at start and at the first save, then no more: "
        << ringwatch.output().toStdString();
}

// A FIFO where one of the program's files belongs, put there before the start or in place of
// the address book while it runs, is refused with a line that says what it is, never waited on:
// calls are still handled, and SIGTERM still ends the program.
TEST_F(RealProcess, FifoWhereAFileBelongsIsRefusedNotWaitedOn) {
    const auto fifo = [](const QString& path) {
        QFile::remove(path);
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    };
    const struct {
        const char* name;
        bool whileRunning;
    } cases[] = {
        {"history.txt", false}, {"data.txt", false}, {"address.lst", false}, {"address.lst", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.whileRunning ? " while running" : " at start"));
        RingWatchProcess one;
        ASSERT_TRUE(one.UsePrivateCopy());
        one.SetSetting("HistoryFile", 1);
        const QString path = QDir(one.home()).filePath(c.name);
        ASSERT_TRUE(WriteFile(QDir(one.home()).filePath("address.lst"), "0312345678,山田\r\n"));
        if (!c.whileRunning) {
            ASSERT_TRUE(fifo(path));
        }
        ASSERT_TRUE(one.Start({"--headless"}));
        ASSERT_TRUE(
            WaitUntil([&] { return one.output().contains("running without windows"); }, 10000))
            << one.output().toStdString();
        if (c.whileRunning) {
            ASSERT_TRUE(fifo(path));
        }
        UdpPeer router;
        router.sendTo(kSyslogPort, "TEL[**/*] InComing Call from 0312345678");
        ASSERT_TRUE(WaitUntil([&] { return one.output().contains("call from 0312345678"); }, 10000))
            << one.output().toStdString();
        EXPECT_TRUE(WaitUntil([&] {
            return one.output().contains(path + " is a FIFO, not a file");
        })) << one.output().toStdString();
        one.Signal(SIGTERM);
        EXPECT_TRUE(one.WaitForExit(5000)) << one.output().toStdString();
        struct stat left {};
        EXPECT_TRUE(::lstat(QFile::encodeName(path).constData(), &left) == 0 &&
                    S_ISFIFO(left.st_mode))
            << "the FIFO is left as it is";
    }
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

// Killed at any moment while calls pour in, RingWatch leaves whole files behind: the call file
// is an old or a new one, every line of the call log is a call's line, the settings file reads
// as settings and its count never runs ahead of the call file's. Each start goes on from there
// without a word of damage; a normal end at last leaves the count and the call file agreeing.
TEST_F(RealProcess, KilledAtAnyMomentLeavesWholeFiles) {
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    static const QRegularExpression callLine(
        "^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d,03\\d{8}$");
    UdpPeer sender;
    int sent = 0;
    const auto check = [&](int round, qint64* count) {
        SCOPED_TRACE("round " + std::to_string(round));
        TextFileContent callFile, log;
        qint64 fileCount = 0;
        if (QFile::exists(Home("data.txt"))) {
            ASSERT_TRUE(ReadTextFile(Home("data.txt"), &callFile));
            ASSERT_EQ(callFile.lines.size(), 2) << callFile.lines.join('|').toStdString();
            EXPECT_TRUE(callFile.lines[0].startsWith("03")) << callFile.lines[0].toStdString();
            fileCount = callFile.lines[1].toLongLong();
            EXPECT_GT(fileCount, 0);
        }
        if (QFile::exists(Home("history.txt"))) {
            ASSERT_TRUE(ReadTextFile(Home("history.txt"), &log));
            for (const QString& line : log.lines)
                ASSERT_TRUE(callLine.match(line).hasMatch()) << line.toStdString();
        }
        SettingsValues settings;
        ASSERT_EQ(ReadSettingsFile(ringwatch.settingsFile(), &settings), SettingsFileState::Read);
        bool number = false;
        const qint64 stored = settings.value("CallCNT").toString().toLongLong(&number);
        ASSERT_TRUE(number);
        EXPECT_LE(stored, fileCount) << "the call file comes first";
        *count = fileCount;
    };
    const auto call = [&] {
        sender.sendTo(kSyslogPort, QStringLiteral("TEL[**/*] InComing Call from 03%1")
                                       .arg(++sent, 8, 10, QChar('0'))
                                       .toUtf8());
        QThread::usleep(300);
    };
    const auto handled = [&] { return ReadFile(Home("data.txt")).section("\r\n", 1, 1); };
    qint64 lastCount = 0;
    for (int round = 0; round < 8; ++round) {
        const QString before = handled();
        ASSERT_TRUE(ringwatch.Start({"--headless"}));
        // Calls from the moment it started until it handles them; then on for a random while.
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (int i = 0; i < 20; ++i)
                    call();
                return handled() != before;
            },
            10000))
            << ringwatch.output().toStdString();
        EXPECT_FALSE(ringwatch.output().contains("not in the settings format"));
        EXPECT_FALSE(ringwatch.output().contains("cannot be read"));
        EXPECT_GT(handled().toLongLong(), lastCount) << "the count never goes back";
        // Whatever the kill left at the prepared call file's name is taken over: once the calls
        // are handled, a file made ready (one byte) waits there again.
        const QString next = Home(".data.txt.next");
        EXPECT_TRUE(WaitUntil(
            [&] { return QFileInfo(next).exists() && QFileInfo(next).size() == 1; }, 10000));
        EXPECT_FALSE(ringwatch.output().contains("not written")) << "every call file written";
        const int burst = int(random.bounded(400));
        for (int i = 0; i < burst; ++i)
            call();
        ringwatch.Signal(SIGKILL);
        ASSERT_TRUE(ringwatch.WaitForExit());
        ASSERT_NO_FATAL_FAILURE(check(round, &lastCount));
    }
    ASSERT_TRUE(ringwatch.Start({"--headless"}));
    ASSERT_TRUE(WaitUntil(
        [&] {
            sender.sendTo(kSyslogPort, "TEL[**/*] InComing Call from 0399999999");
            return ReadFile(Home("data.txt")).startsWith("0399999999");
        },
        10000));
    ringwatch.Signal(SIGTERM);
    ASSERT_TRUE(ringwatch.WaitForExit());
    qint64 last = 0;
    ASSERT_NO_FATAL_FAILURE(check(8, &last));
    EXPECT_FALSE(QFileInfo::exists(Home(".data.txt.next"))) << "removed at the end";
    SettingsValues settings;
    ReadSettingsFile(ringwatch.settingsFile(), &settings);
    EXPECT_EQ(settings.value("CallCNT").toString().toLongLong(), last) << "saved at the end";
    EXPECT_TRUE(ringwatch.history().last().endsWith(",0399999999"));
}

// Killed at any moment while the router offers calls, RingWatch loses none: after the restart
// the router's repetitions of the offers (same Call-ID and CSeq) make a call of every offer that
// was not yet remembered, and none of the others. Each call's log line is on disk before the
// memory of its offer, so an offer remembered is an offer logged; only the calls of the last
// moments before the kill, logged but not yet remembered, are made twice.
TEST_F(RealProcess, KilledWhileCallsComeEveryOfferIsHandledAfterTheRestart) {
    REQUIRE_KAMAILIO();
    KamailioRegistrar registrar;
    QString error;
    ASSERT_TRUE(registrar.Start(5060, "ringwatch.test", "pw-kill", &error)) << error.toStdString();
    ringwatch.SetSetting("Password", "pw-kill");
    ringwatch.SetSetting("AutoConnect", 1);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    UdpPeer router;
    int offered = 0;
    const auto offer = [&](int n) {
        router.sendTo(SipClient::kListenPort,
                      sample::CallerInvite(
                          5060, router.port(),
                          QStringLiteral("\"03%1\" <sip:03%1@127.0.0.1>").arg(n, 8, 10, QChar('0')),
                          QStringLiteral("kill%1").arg(n)));
    };
    const auto start = [&] {
        const qsizetype before = ringwatch.output().count("logged in to 127.0.0.1");
        ASSERT_TRUE(ringwatch.Start({"--headless"}));
        ASSERT_TRUE(WaitUntil(
            [&] { return ringwatch.output().count("logged in to 127.0.0.1") > before; }, 15000))
            << ringwatch.output().toStdString();
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(start());
        const int first = offered + 1;
        const int count = 20 + int(random.bounded(50));
        for (int i = 0; i < count; ++i) {
            offer(++offered);
            QThread::usleep(200 + random.bounded(800));
        }
        ringwatch.Signal(SIGKILL);
        ASSERT_TRUE(ringwatch.WaitForExit());
        ASSERT_NO_FATAL_FAILURE(start());
        for (int n = first; n <= offered; ++n) // the router repeats what got no answer
            offer(n);
        const auto logged = [&](int n) {
            return ringwatch.history()
                .filter(QStringLiteral(",03%1").arg(n, 8, 10, QChar('0')))
                .size();
        };
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (int n = first; n <= offered; ++n)
                    if (logged(n) == 0)
                        return false;
                return true;
            },
            10000))
            << "offers " << first << "-" << offered << ", missing: " <<
            [&] {
                QStringList missing;
                for (int n = first; n <= offered; ++n)
                    if (logged(n) == 0)
                        missing << QString::number(n);
                return missing.join(' ').toStdString();
            }()
            << "\n"
            << ringwatch.output().toStdString();
        // Made twice at most: only the calls logged but not yet remembered when it was killed.
        for (int n = first; n <= offered; ++n)
            EXPECT_LE(logged(n), 2) << n;
        // Every offer is remembered now: the router's further repetitions make nothing more.
        const qsizetype lines = ringwatch.history().size();
        for (int n = first; n <= offered; ++n)
            offer(n);
        SpinEvents(500);
        EXPECT_EQ(ringwatch.history().size(), lines);
        ringwatch.Signal(SIGTERM);
        ASSERT_TRUE(ringwatch.WaitForExit());
    }
}

} // namespace
