// A running controller whose working folder and settings folder are on disks that fill up.
#include "common/textfile.h"
#include "testkit/files.h"
#include "testkit/messagelog.h"
#include "testkit/smalldisk.h"
#include "tests/support/controllerfixture.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {

class FullDisk : public ControllerFixture {
protected:
    void SendSyslog(const QByteArray& bytes) { sender.sendTo(controller->Syslog().Port(), bytes); }
    qsizetype Logged() const { return controller->Calls().History().Lines().size(); }
    UdpPeer sender;
};

// A call on full disks is still shown, logged in memory and counted; every file it could not
// write is said with the system's reason and left as it was (the call file not there at all),
// with nothing left beside it. With room again, the next call writes them all, the count
// going on.
TEST_F(FullDisk, CallLeavesEveryFileAsItWasAndTheNextOneWritesThem) {
    const QString settingsFolder = profile.configHome() + "/BRINDLEAF";
    SmallDisk work(profile.workDir(), 256);
    if (!work.problem().isEmpty())
        GTEST_SKIP() << work.problem().toStdString();
    SmallDisk config(settingsFolder, 64);
    ASSERT_TRUE(config.problem().isEmpty()) << config.problem().toStdString();

    RegWriteString("Domain", "127.0.0.1");
    RegWriteBool("HistoryFile", true);
    RegWriteInteger("CallCNT", 41);
    QStringList old;
    for (int i = 0; i < 50; ++i)
        old.append(QString("26/12/17 10:00:00,03%1").arg(i, 8, 10, QChar('0')));
    ASSERT_TRUE(WriteTextFile("history.txt", old));
    RingWatchController& c = Start();
    c.SettleFiles();
    const QString settingsBefore = ReadFile(SettingsFilePath());
    ASSERT_TRUE(settingsBefore.contains("CallCNT=41"));

    ASSERT_TRUE(work.Fill());
    ASSERT_TRUE(config.Fill());
    MessageLog log;
    SendSyslog("TEL[**/*] InComing Call from 0312345678");
    ASSERT_TRUE(WaitUntil([&] { return Logged() == 51; }));
    EXPECT_EQ(c.Tray().Balloon().toolTip, "0312345678") << "the call is shown";
    c.SettleFiles();

    EXPECT_FALSE(QFileInfo::exists("data.txt"));
    // The call's log line fits in the room the file has in its last block: it is appended.
    TextFileContent file;
    ASSERT_TRUE(ReadTextFile("history.txt", &file));
    EXPECT_EQ(file.lines.mid(0, 50), old);
    ASSERT_EQ(file.lines.size(), 51);
    EXPECT_TRUE(file.lines.last().endsWith(",0312345678"));
    EXPECT_EQ(ReadFile(SettingsFilePath()), settingsBefore);
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_EQ(log.matching("call file data.txt not written: " + noSpace).size(), 1)
        << log.messages().join('\n').toStdString();
    EXPECT_TRUE(log.matching("call log history.txt not written").isEmpty());
    const QStringList settings = log.matching("settings not saved to " + SettingsFilePath());
    ASSERT_EQ(settings.size(), 1) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(settings[0].contains(noSpace)) << settings[0].toStdString();
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", "history.txt"}))
        << "nothing left beside the files";
    EXPECT_EQ(QDir(settingsFolder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "RingWatch.conf", "RingWatch.key"}));

    work.Free();
    config.Free();
    SendSyslog("TEL[**/*] InComing Call from 0399999999");
    ASSERT_TRUE(WaitUntil([&] { return Logged() == 52; }));
    c.SettleFiles();
    EXPECT_EQ(ReadFile("data.txt"), "0399999999\r\n43\r\n");
    ASSERT_TRUE(ReadTextFile("history.txt", &file));
    EXPECT_EQ(file.lines.size(), 52);
    EXPECT_TRUE(file.lines.last().endsWith(",0399999999"));
    EXPECT_EQ(RegReadInteger("CallCNT", 0), 43);
}

// The call file's next replacement reserves its room while there is some: the disk filling up
// afterwards does not keep the call file from other programs.
TEST_F(FullDisk, CallFileIsWrittenThroughTheRoomReservedBefore) {
    SmallDisk work(profile.workDir(), 256);
    if (!work.problem().isEmpty())
        GTEST_SKIP() << work.problem().toStdString();
    RegWriteString("Domain", "127.0.0.1");
    RegWriteInteger("CallCNT", 41);
    ASSERT_TRUE(WriteFile("data.txt", "old\r\n41\r\n"));
    RingWatchController& c = Start();
    c.SettleFiles(); // the next call file made ready
    ASSERT_TRUE(QFileInfo::exists(".data.txt.next"));

    ASSERT_TRUE(work.Fill());
    MessageLog log;
    SendSyslog("TEL[**/*] InComing Call from 0312345678");
    ASSERT_TRUE(WaitUntil([&] { return c.Tray().Balloon().toolTip == "0312345678"; }));
    EXPECT_EQ(ReadFile("data.txt"), "0312345678\r\n42\r\n");
    c.SettleFiles();
    EXPECT_TRUE(log.matching("call file").isEmpty()) << log.messages().join('\n').toStdString();
}

// The user's own save on a full settings disk: said, the file left as it was (the protected
// passwords in it too); with room again the same save goes through.
TEST_F(FullDisk, SettingsSaveLeavesTheFileAsItWas) {
    SmallDisk config(profile.configHome() + "/BRINDLEAF", 64);
    if (!config.problem().isEmpty())
        GTEST_SKIP() << config.problem().toStdString();
    RegWriteString("Domain", "127.0.0.1");
    RegWriteProtected("Password", "router-pw");
    RingWatchController& c = Start();
    const QString before = ReadFile(SettingsFilePath());
    ASSERT_TRUE(config.Fill());
    MessageLog log;
    c.StoreCallFile("calls/other.txt");
    EXPECT_EQ(ReadFile(SettingsFilePath()), before);
    EXPECT_EQ(log.matching("settings not saved to").size(), 1);
    EXPECT_EQ(RegReadProtected("Password", ""), "router-pw");

    config.Free();
    c.StoreCallFile("calls/other.txt");
    EXPECT_EQ(RegReadString("SaveFile", ""), "calls/other.txt");
    EXPECT_EQ(RegReadProtected("Password", ""), "router-pw");
}

} // namespace
