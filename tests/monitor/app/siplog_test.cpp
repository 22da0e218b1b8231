// The SIP log of debug and log mode, on its own.
#include "common/textfile.h"
#include "monitor/app/siplog.h"
#include "testkit/files.h"
#include "testkit/messagelog.h"
#include "testkit/tempprofile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Each message is in the file the moment it passes (nothing waits for the end); outside the two
// modes nothing is written or kept.
TEST(SipLogTest, WrittenAsItGoesInTheModesOnly) {
    TempProfile profile;
    const QString path = profile.workDir() + "/RingWatch.log";
    {
        SipLog log;
        QSignalSpy appended(&log, &SipLog::appended);
        log.Start(path, false);
        log.Append("REGISTER sip:x SIP/2.0\r\nCSeq: 1 REGISTER\r\n\r\n", true);
        log.Finish();
        EXPECT_TRUE(appended.isEmpty());
        EXPECT_FALSE(QFile::exists(path)) << "neither debug nor log mode";
    }
    SipLog log;
    QSignalSpy appended(&log, &SipLog::appended);
    log.Start(path, true);
    log.Append("REGISTER sip:x SIP/2.0\r\nCSeq: 1 REGISTER\r\n\r\n", true);
    TextFileContent saved;
    ASSERT_TRUE(ReadTextFile(path, &saved)) << "in the file before the next message";
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} →$").match(saved.lines[0]).hasMatch());
    EXPECT_EQ(saved.lines.mid(1), (QStringList{"REGISTER sip:x SIP/2.0", "CSeq: 1 REGISTER", ""}));
    log.Append("SIP/2.0 200 OK\r\n\r\n", false);
    ASSERT_EQ(appended.size(), 2);
    EXPECT_TRUE(appended[1][0].toString().endsWith(" ←\r\nSIP/2.0 200 OK\r\n\r\n"));
    MessageLog said;
    log.Finish();
    EXPECT_EQ(said.matching("SIP log saved to " + path).size(), 1);
    ASSERT_TRUE(ReadTextFile(path, &saved));
    EXPECT_EQ(saved.encoding, TextEncoding::Utf8);
    EXPECT_EQ(saved.lines.size(), 7);
    EXPECT_EQ(saved.lines.mid(5), (QStringList{"SIP/2.0 200 OK", ""}));
    log.Append("OPTIONS sip:x SIP/2.0\r\n\r\n", true);
    ASSERT_TRUE(ReadTextFile(path, &saved));
    EXPECT_EQ(saved.lines.size(), 7) << "nothing after the end";
}

// The log is turned over as logrotate would: the last run's file at the start, and the file
// grown past its size while running, become .1, the older .1 becomes .2, and what is older
// still goes; every file stays near the size.
TEST(SipLogTest, TurnedOverAtStartAndAtItsSize) {
    TempProfile profile;
    const QString path = profile.workDir() + "/RingWatch.log";
    ASSERT_TRUE(WriteFile(path, "the last run\r\n"));
    ASSERT_TRUE(WriteFile(path + ".1", "the run before\r\n"));
    ASSERT_TRUE(WriteFile(path + ".2", "older\r\n"));
    SipLog log;
    log.options = {.rotateBytes = 1000, .kept = 2};
    log.Start(path, true);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ReadFile(path + ".1"), "the last run\r\n");
    EXPECT_EQ(ReadFile(path + ".2"), "the run before\r\n");

    const QString message = "OPTIONS sip:x SIP/2.0\r\n" + QString(80, u'a') + "\r\n\r\n";
    int messages = 0;
    while (!ReadFile(path + ".2").contains("OPTIONS") && messages < 100) {
        log.Append(message, true);
        ++messages;
    }
    EXPECT_GT(messages, 10);
    EXPECT_LT(messages, 30) << "turned over twice at 1,000 bytes";
    for (const QString& file : {path, path + ".1", path + ".2"})
        EXPECT_LT(QFileInfo(file).size(), 1000 + 200) << file.toStdString();
    EXPECT_FALSE(QFile::exists(path + ".3"));
    log.Append(message, true);
    EXPECT_TRUE(ReadFile(path).contains("OPTIONS sip:x")) << "goes on in a fresh file";
}

} // namespace
