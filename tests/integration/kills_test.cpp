// RingWatch killed at random moments while calls come: whole files, no call lost.
#include "common/callwire.h"
#include "common/textfile.h"
#include "monitor/sip/sipclient.h"
#include "monitor/store/settingsfile.h"
#include "testkit/files.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "tests/integration/realprocess.h"
#include "tests/support/require.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// How many kills a test makes: its own number, or RINGWATCH_KILL_ROUNDS for a longer measurement.
int KillRounds(int rounds) {
    return qEnvironmentVariableIsSet("RINGWATCH_KILL_ROUNDS")
               ? qEnvironmentVariableIntValue("RINGWATCH_KILL_ROUNDS")
               : rounds;
}

// Killed at any moment while calls pour in, RingWatch leaves whole files behind: the call file
// is an old or a new one, every line of the call log is a call's line, the settings file reads
// as settings and its count never runs ahead of the call file's. The call log holds the call
// file's caller, or at most the call before it (a kill between the two writes of one call; how
// often is printed). Each start goes on from there without a word of damage; a normal end at
// last leaves the count and the call file agreeing. RINGWATCH_KILL_ROUNDS sets how many kills.
TEST_F(RealProcess, KilledAtAnyMomentLeavesWholeFiles) {
    const int rounds = KillRounds(8);
    int logBehind = 0; // kills that left the call file's caller out of the call log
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
        if (!callFile.lines.isEmpty()) {
            ASSERT_FALSE(log.lines.isEmpty()) << "the call file's call is logged";
            const qint64 caller = callFile.lines[0].toLongLong();
            const qint64 logged = log.lines.last().section(',', 1).toLongLong();
            EXPECT_TRUE(logged == caller || logged == caller - 1)
                << "the call file has " << caller << ", the log ends with " << logged;
            logBehind += logged != caller;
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
    for (int round = 0; round < rounds; ++round) {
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
    ASSERT_NO_FATAL_FAILURE(check(rounds, &last));
    std::cout << "kills: " << rounds << ", call log one call behind the call file: " << logBehind
              << "\n";
    RecordProperty("log_behind_after_kills", logBehind);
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
    ASSERT_NO_FATAL_FAILURE(StartRegistrar("pw-kill"));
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
        ASSERT_TRUE(LoggedIn(before + 1));
    };
    const int rounds = KillRounds(5);
    int doubled = 0; // offers made twice: handled, not yet remembered when killed
    for (int round = 0; round < rounds; ++round) {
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
        // A new call after the repetitions: offers are handled in order, so once it is logged,
        // every repetition before it has been handled too.
        offer(++offered);
        ASSERT_TRUE(WaitUntil([&] { return logged(offered) == 1; }, 10000))
            << ringwatch.output().toStdString();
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
        for (int n = first; n <= offered; ++n) {
            EXPECT_LE(logged(n), 2) << n;
            doubled += logged(n) == 2;
        }
        // Every offer is remembered now: the router's further repetitions make nothing more.
        const qsizetype lines = ringwatch.history().size();
        for (int n = first; n <= offered; ++n)
            offer(n);
        SpinEvents(500);
        EXPECT_EQ(ringwatch.history().size(), lines);
        ringwatch.Signal(SIGTERM);
        ASSERT_TRUE(ringwatch.WaitForExit());
    }
    std::cout << "kills: " << rounds << ", offers made twice: " << doubled << " of " << offered
              << "\n";
    RecordProperty("offers_made_twice", doubled);
}

// The one call a kill can keep from the call log — its call file written, its count not yet
// stored — is said at the next start when the log's last line is another caller's; a log that
// has it, or a call file whose count was stored, leaves the start quiet.
TEST_F(RealProcess, ACallKeptFromTheLogByAKillIsSaidAtTheNextStart) {
    struct Case {
        const char* name;
        int storedCount;
        const char* lastLogged;
        bool said;
    };
    for (const Case& c : {Case{"log behind", 4, "0311111111", true},
                          Case{"logged, count not stored", 4, "0399999999", false},
                          Case{"count stored", 5, "0311111111", false}}) {
        SCOPED_TRACE(c.name);
        RingWatchProcess one;
        ASSERT_TRUE(one.UsePrivateCopy());
        one.SetSetting("HistoryFile", 1);
        one.SetSetting("CallCNT", c.storedCount);
        const QDir home(one.home());
        ASSERT_TRUE(WriteFile(home.filePath("data.txt"), "0399999999\r\n5\r\n"));
        ASSERT_TRUE(WriteFile(home.filePath("history.txt"),
                              QByteArray("27/01/04 10:00:00,") + c.lastLogged + "\r\n"));
        ASSERT_TRUE(one.Start({"--headless"}));
        ASSERT_TRUE(
            WaitUntil([&] { return one.output().contains("running without windows"); }, 10000))
            << one.output().toStdString();
        EXPECT_EQ(one.output().contains("1 call is missing from the call log history.txt: the last "
                                        "run ended after writing the call from 0399999999 to "
                                        "data.txt, before logging it"),
                  c.said)
            << one.output().toStdString();
        one.Signal(SIGTERM);
        ASSERT_TRUE(one.WaitForExit());
    }
}

// In log mode every SIP message is in the log file the moment it passed: a kill loses none of
// them, and the next start keeps the killed run's log as RingWatch.log.1.
TEST_F(RealProcess, SipLogHoldsEveryMessageUpToAKill) {
    REQUIRE_KAMAILIO();
    ASSERT_NO_FATAL_FAILURE(StartRegistrar("pw-log"));
    ASSERT_TRUE(ringwatch.Start({"--headless", "-L"}));
    ASSERT_TRUE(LoggedIn());
    UdpPeer caller;
    caller.sendTo(registrar->port(),
                  sample::CallerInvite(registrar->port(), caller.port(),
                                       "\"0312345678\" <sip:0312345678@127.0.0.1>", "logkill"));
    ASSERT_TRUE(WaitUntil([&] { return ringwatch.history().size() == 1; }, 10000))
        << ringwatch.output().toStdString();
    ringwatch.Signal(SIGKILL);
    ASSERT_TRUE(ringwatch.WaitForExit());
    const QString path = ringwatch.programFolder() + "/RingWatch.log";
    const QString log = ReadFile(path);
    EXPECT_TRUE(log.contains(" →\r\nREGISTER sip:127.0.0.1 SIP/2.0\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(" ←\r\nSIP/2.0 200 OK\r\n"));
    EXPECT_TRUE(log.contains("Call-ID: logkill")) << "the call's offer";

    ASSERT_TRUE(ringwatch.Start({"--headless", "-L"}));
    ASSERT_TRUE(LoggedIn(2));
    EXPECT_EQ(ReadFile(path + ".1"), log) << "the killed run's log kept";
    ringwatch.Signal(SIGTERM);
    ASSERT_TRUE(ringwatch.WaitForExit());
    EXPECT_TRUE(ReadFile(path).contains("REGISTER sip:127.0.0.1")) << "this run's own";
}

} // namespace
