// The SIP log of debug and log mode, on its own.
#include "common/textfile.h"
#include "monitor/app/siplog.h"
#include "testkit/messagelog.h"
#include "testkit/tempprofile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A new SipLog starts disabled: Append then emits nothing and Save creates no file. After
// SetEnabled(true) the same calls take effect.
TEST(SipLogTest, KeptAndSavedInTheModesOnly) {
    TempProfile profile;
    const QString path = profile.workDir() + "/RingWatch.log";
    SipLog log;
    QSignalSpy appended(&log, &SipLog::appended);
    log.Append("REGISTER sip:x SIP/2.0\r\nCSeq: 1 REGISTER\r\n\r\n", true);
    log.Save(path);
    EXPECT_TRUE(appended.isEmpty());
    EXPECT_FALSE(QFile::exists(path)) << "neither debug nor log mode";

    log.SetEnabled(true);
    log.Append("REGISTER sip:x SIP/2.0\r\nCSeq: 1 REGISTER\r\n\r\n", true);
    log.Append("SIP/2.0 200 OK\r\n\r\n", false);
    ASSERT_EQ(appended.size(), 2);
    // The second argument of Append picks the arrow that closes the heading line: false gives ←
    // here, true gives → in the saved file. The message follows with its line ends unchanged.
    EXPECT_TRUE(appended[1][0].toString().endsWith(" ←\r\nSIP/2.0 200 OK\r\n\r\n"));
    MessageLog said;
    log.Save(path);
    EXPECT_EQ(said.matching("SIP log saved to " + path).size(), 1);
    TextFileContent saved;
    ASSERT_TRUE(ReadTextFile(path, &saved));
    EXPECT_EQ(saved.encoding, TextEncoding::Utf8);
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} →$").match(saved.lines[0]).hasMatch());
    // Index 0 is the heading with time and arrow, so the message's own lines start at index 1.
    EXPECT_EQ(saved.lines.mid(1, 2), (QStringList{"REGISTER sip:x SIP/2.0", "CSeq: 1 REGISTER"}));
    EXPECT_EQ(saved.lines, log.Lines());
}

} // namespace
