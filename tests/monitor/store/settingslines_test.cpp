#include "monitor/store/regstore.h"
#include "monitor/store/settingsfile.h"
#include "monitor/store/settingslines.h"
#include "testkit/tempprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A line Qt would not read as written is found and named; whatever this program writes
// itself (quotes, semicolons, backslashes, line breaks, every byte of a protected value) reads
// back with no fault.
TEST(SettingsLines, FaultsAreNamedByLine) {
    const struct {
        const char* text;
        QList<int> lines;
        const char* why;
    } cases[] = {
        {"[General]\nNote=\"x\nPassword=Router-Pa55word\n", {2}, "a quote that is never closed"},
        {"[General]\r\nSaveFile=C:\\data\\\r\nHistoryFile=1\r\n", {2}, "joins the next line"},
        {"[General\nDomain=1\n", {1}, "a section name that is never closed"},
        {"garbage\n# note\nDomain=1\n", {1, 2}, "no \"=\" in it"},
        {"; a \"comment\nNote=a;b \"c\nNote2=\"a;b\" ; \"\n\n", {}, ""},
        {"\xEF\xBB\xBF[General]\r\nDomain=1\r\n", {}, ""}, // Notepad's byte-order mark
        {"[General]\n=x\n = y\nDomain=a=b\n", {2, 3}, "no name before \"=\""},
    };
    for (const auto& c : cases) {
        const QList<SettingsLineFault> faults = FindSettingsLineFaults(c.text);
        QList<int> lines;
        for (const SettingsLineFault& fault : faults) {
            lines.append(fault.line);
            EXPECT_TRUE(fault.why.contains(c.why)) << c.text << fault.why.toStdString();
        }
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    TempProfile profile;
    // A section never closed is still read as the one it names: its password never falls into
    // the section before it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath()));
    QFile hand(SettingsFilePath());
    ASSERT_TRUE(hand.open(QIODevice::WriteOnly));
    hand.write("[General]\nPassword=router\n[MQTT\nPassword=broker\n");
    hand.close();
    SettingsValues read;
    EXPECT_EQ(ReadSettingsFile(SettingsFilePath(), &read), SettingsFileState::Damaged);
    EXPECT_EQ(read.value("Password").toString(), "router");
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    const SettingsValues values = {{"Bytes", everyByte},
                                   {"Text", "a \"quoted\" ; b\\\nline 2\\"},
                                   {"Path", "C:\\data\\"},
                                   {"Mqtt/Site", "家族=1"}};
    ASSERT_TRUE(WriteSettingsFile(SettingsFilePath(), values));
    QFile written(SettingsFilePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(FindSettingsLineFaults(text).isEmpty()) << text.toStdString();
    SettingsValues back;
    EXPECT_EQ(ReadSettingsFile(SettingsFilePath(), &back), SettingsFileState::Read);
    EXPECT_EQ(back.value("Bytes").toByteArray(), everyByte);
}

} // namespace
