// What the real process does with hostile or unusual files and input: a disguised number, a
// flood of long Call-IDs, files held open, a damaged settings file, FIFOs where files belong.
#include "common/callwire.h"
#include "monitor/sip/sipclient.h"
#include "testkit/files.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "tests/integration/realprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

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

} // namespace
