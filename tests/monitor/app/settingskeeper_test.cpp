// The settings and the order of the writes, on their own in a throw-away profile.
#include "common/textfile.h"
#include "monitor/app/notices.h"
#include "monitor/app/settingskeeper.h"
#include "monitor/store/regstore.h"
#include "testkit/files.h"
#include "testkit/messagelog.h"
#include "testkit/tempprofile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class SettingsKeeperTest : public ::testing::Test {
protected:
    TempProfile profile;
    Notices notices;
    QSignalSpy said{&notices, &Notices::said};
};

// A call writes the call file at once; its count, the action chosen meanwhile and the memory
// of offers reach the settings once what calls wrote is settled.
TEST_F(SettingsKeeperTest, CallsReachTheDiskInOrder) {
    SettingsKeeper keeper(notices);
    keeper.Start({"RingWatch"}, QString());
    keeper.SetEventMode(0);
    ASSERT_TRUE(keeper.WriteCallFile("山田", nullptr));
    ASSERT_TRUE(keeper.WriteCallFile("0399999999", nullptr));
    EXPECT_EQ(ReadAll("data.txt"), "0399999999\n2") << "the file first";
    EXPECT_EQ(RegReadInteger("CallCNT", -1), 0) << "its count comes after it, off the call's way";
    keeper.Offers().Save("memory of offers");
    keeper.Settle();
    EXPECT_EQ(RegReadInteger("CallCNT", 0), 2);
    EXPECT_EQ(RegReadInteger("EventMode", -1), 0);
    EXPECT_EQ(RegReadString("Zenkai", ""), "memory of offers");
    EXPECT_TRUE(said.isEmpty());

    QString why;
    keeper.StoreCallFile("no/such/folder/data.txt");
    EXPECT_FALSE(keeper.WriteCallFile("x", &why));
    EXPECT_FALSE(why.isEmpty()) << "why, for the balloon click's box";
}

// Killed between the call file and its count: the next run goes on from the file's count,
// never giving a number twice.
TEST_F(SettingsKeeperTest, CountGoesOnFromTheCallFile) {
    RegWriteInteger("CallCNT", 5);
    ASSERT_TRUE(WriteTextFile("data.txt", {"山田", "9"}));
    SettingsKeeper keeper(notices);
    keeper.Start({"RingWatch"}, QString());
    EXPECT_EQ(keeper.Settings().rCallCNT, 9);
    ASSERT_TRUE(keeper.WriteCallFile("x", nullptr));
    EXPECT_EQ(ReadAll("data.txt"), "x\n10");
}

// Settings that cannot be stored are said once, in the status line and on standard error.
TEST_F(SettingsKeeperTest, StoreThatFailsIsSaid) {
    SettingsKeeper keeper(notices);
    keeper.Start({"RingWatch", "-L"}, QString());
    EXPECT_TRUE(keeper.Settings().rLOGMODE) << "the command line";
    QFile::remove(SettingsFilePath());
    ASSERT_TRUE(QDir().mkpath(SettingsFilePath())); // a folder where the file should be
    MessageLog log;
    StoredSettings values;
    values.domain = "192.168.1.1";
    EXPECT_FALSE(keeper.Store(values));
    ASSERT_EQ(said.size(), 1);
    const auto notice = said[0][0].value<Notice>();
    EXPECT_EQ(notice.severity, Notice::Severity::Status);
    EXPECT_EQ(notice.text, "設定を保存できませんでした");
    EXPECT_EQ(log.matching("settings could not be saved completely").size(), 1);
    EXPECT_EQ(keeper.Settings().rDOMAIN, "192.168.1.1") << "in force all the same";
    ASSERT_TRUE(QDir().rmdir(SettingsFilePath()));
}

} // namespace
