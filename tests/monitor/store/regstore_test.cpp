/*
 * Runs the read, write and delete functions of the settings store against a file in a temporary
 * profile. SetRaw and RawValue work on the stored form directly, so a test can plant a value of
 * the wrong type and see what a read left behind. Reads are not passive here: a missing name gets
 * its default written, which also recreates a deleted file. The last two tests move the runtime
 * folder through an environment variable and disturb it between two writes.
 */
#include "monitor/store/regstore.h"
#include "testkit/messagelog.h"
#include "testkit/rawsettings.h"
#include "testkit/smalldisk.h"
#include "testkit/tempprofile.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

class RegStore : public ::testing::Test {
protected:
    TempProfile profile;
};

TEST_F(RegStore, ReadOfMissingValueWritesDefaultFirst) {
    EXPECT_EQ(RegReadString("Domain", "192.168.1.1"), "192.168.1.1");
    EXPECT_EQ(RegReadInteger("CallCNT", -7), -7);
    EXPECT_TRUE(RegReadBool("SMTP_AUTH", true));
    EXPECT_FALSE(RegReadBool("StartUp", false));

    EXPECT_EQ(RawValue("Domain").toString(), "192.168.1.1");
    EXPECT_EQ(RawValue("CallCNT").toString(), "-7");
    EXPECT_EQ(RawValue("SMTP_AUTH").toString(), "1"); // flags as 0/1
    EXPECT_EQ(RawValue("StartUp").toString(), "0");
    EXPECT_EQ(SettingsFilePath(), profile.configHome() + "/BRINDLEAF/RingWatch.conf");
}

TEST_F(RegStore, StoredValueWinsOverDefault) {
    // Quotes, a semicolon, an at sign, a line break and Japanese text are what an INI file has to
    // escape or encode, so they show whether a text comes back unchanged. The defaults below
    // differ from the stored values, so a fallback would be noticed.
    const QString message = QString::fromUtf16(u"[MyNo]に着信\r\n■発信元：[GetNo], \"x\"; @y");
    ASSERT_TRUE(RegWriteString("SMTP_MESSAGE", message));
    ASSERT_TRUE(RegWriteInteger("EventMode", 2));
    ASSERT_TRUE(RegWriteBool("AutoConnect", true));
    EXPECT_EQ(RegReadString("SMTP_MESSAGE", "other"), message);
    EXPECT_EQ(RegReadInteger("EventMode", 0), 2);
    EXPECT_TRUE(RegReadBool("AutoConnect", false));
}

TEST_F(RegStore, AnyNonZeroFlagReadsTrue) {
    SetRaw("AutoConnect", "5");
    EXPECT_TRUE(RegReadBool("AutoConnect", false));
    SetRaw("AutoConnect", "0");
    EXPECT_FALSE(RegReadBool("AutoConnect", true));
}

// One row plants `stored` under `name` and reads it with the function picked by `routine`, whose
// type the value does not fit.
struct WrongType {
    const char* name;
    QVariant stored;
    enum { String, Integer, Bool } routine;
};

class RegStoreWrongType : public RegStore, public ::testing::WithParamInterface<WrongType> {};

// A value of another type reads as the default, stays as it is, and is reported once.
TEST_P(RegStoreWrongType, ReadsDefaultAndKeepsStoredValue) {
    const WrongType& c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    SetRaw(name, c.stored);
    MessageLog log;
    switch (c.routine) {
    case WrongType::String:
        EXPECT_EQ(RegReadString(name, "dflt"), "dflt");
        break;
    case WrongType::Integer:
        EXPECT_EQ(RegReadInteger(name, 3), 3);
        break;
    case WrongType::Bool:
        EXPECT_TRUE(RegReadBool(name, true));
        break;
    }
    EXPECT_EQ(log.matching(name).size(), 1) << log.messages().join('\n').toStdString();
    EXPECT_EQ(RawValue(name), c.stored);
}

// 99999999999 consists of digits but exceeds 2147483647, the largest 32-bit int, so it counts as a
// wrong type instead of being cut to fit.
INSTANTIATE_TEST_SUITE_P(
    Values, RegStoreWrongType,
    ::testing::Values(WrongType{"EventMode", QVariant("abc"), WrongType::Integer},
                      WrongType{"CallCNT", QVariant("99999999999"), WrongType::Integer},
                      WrongType{"EventMode", QVariant(QByteArray("\x01\x02")), WrongType::Integer},
                      WrongType{"AutoConnect", QVariant("yes"), WrongType::Bool},
                      WrongType{"Domain", QVariant(QByteArray("\x01\x02")), WrongType::String},
                      WrongType{"Domain", QVariant(QStringList{"a", "b"}), WrongType::String}));

// Each call has its own store object: calls from two threads at once lose nothing.
TEST_F(RegStore, ConcurrentCallsShareNothing) {
    constexpr int kRounds = 60;
    // Each round reads back its own write, so an update lost to the other thread shows as an older
    // number or -1. The names differ, so the threads compete for the file and not for a value.
    auto worker = [](const QString& name) {
        for (int i = 0; i < kRounds; ++i) {
            RegWriteInteger(name, i);
            if (RegReadInteger(name, -1) != i)
                return false;
        }
        return true;
    };
    bool okA = false, okB = false;
    std::thread a([&] { okA = worker("CounterA"); });
    std::thread b([&] { okB = worker("CounterB"); });
    // Both threads must have ended before okA and okB are read. With 60 rounds the last value
    // written is 59.
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    EXPECT_EQ(RegReadInteger("CounterA", -1), kRounds - 1);
    EXPECT_EQ(RegReadInteger("CounterB", -1), kRounds - 1);
}

TEST_F(RegStore, DeleteAllRemovesTheStore) {
    RegWriteString("Zenkai", "INVITE sip:...");
    ASSERT_TRUE(QFile::exists(SettingsFilePath()));
    EXPECT_TRUE(RegDeleteAll());
    EXPECT_FALSE(QFile::exists(SettingsFilePath()));
    EXPECT_EQ(RegReadString("Zenkai", ""), "");
    EXPECT_TRUE(QFile::exists(SettingsFilePath()));
}

// The private folder the store formats its copies in may go away while RingWatch runs (a
// session's runtime folder is removed at log-out): it is made again, and saving goes on.
TEST_F(RegStore, StagingFolderThatWentAwayIsMadeAgain) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ASSERT_TRUE(RegWriteString("Domain", "192.168.1.1"));
    const QStringList made = QDir(runtime.path()).entryList({"RingWatch-*"}, QDir::Dirs);
    ASSERT_EQ(made.size(), 1) << "the copies are formatted in the runtime folder";
    // Goes away between two writes of the same process, so a folder path remembered from the first
    // write no longer leads anywhere at the second.
    ASSERT_TRUE(QDir(runtime.filePath(made[0])).removeRecursively());
    EXPECT_TRUE(RegWriteString("Domain", "192.168.10.1"));
    EXPECT_EQ(RegReadString("Domain", ""), "192.168.10.1");
    qunsetenv("XDG_RUNTIME_DIR");
}

// The runtime folder filled up while RingWatch runs: the copies move to the next place with
// room, and saving goes on.
TEST_F(RegStore, FullStagingFolderIsPassedOver) {
    QTemporaryDir runtime;
    SmallDisk disk(runtime.path(), 64);
    // A machine that cannot provide the small disk skips the test instead of failing it.
    if (!disk.problem().isEmpty())
        GTEST_SKIP() << disk.problem().toStdString();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ASSERT_TRUE(RegWriteString("Domain", "192.168.1.1"));
    ASSERT_EQ(QDir(runtime.path()).entryList({"RingWatch-*"}, QDir::Dirs).size(), 1)
        << "the copies are formatted in the runtime folder";
    // Filled after the first write, so the staging folder already exists in the full place and the
    // second write has to go elsewhere.
    ASSERT_TRUE(disk.Fill());
    MessageLog log;
    EXPECT_TRUE(RegWriteString("Domain", "192.168.10.1"))
        << log.messages().join('\n').toStdString();
    EXPECT_EQ(RegReadString("Domain", ""), "192.168.10.1");
    EXPECT_EQ(QDir(runtime.path()).entryList({"RingWatch-*"}, QDir::Dirs).size(), 1)
        << "no new folder in the full place";
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
