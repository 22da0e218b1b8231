#include "monitor/app/callwrites.h"
#include "testkit/files.h"
#include "testkit/tempprofile.h"

#include <QFile>
#include <future>
#include <gtest/gtest.h>

namespace {

// While a write waits, the calls that come join it: the log and the settings are written once,
// with the latest content; the call files are all synced and their old copies removed.
TEST(CallWrites, ChangesWhileAWriteWaitsJoinIt) {
    TempProfile profile;
    FileSaver saver;
    CallWrites writes(saver);
    std::promise<void> release;
    saver.Post([released = release.get_future().share()] { released.wait(); });

    CallLog log;
    ASSERT_TRUE(WriteFile("data.txt.old111", "old\r\n"));
    for (int call = 1; call <= 3; ++call) {
        log.Append(QStringLiteral("26/12/17 10:00:0%1,031111111%1").arg(call));
        writes.CallFileWritten("data.txt", call == 1 ? "data.txt.old111" : QString());
        writes.LogChanged(log, "history.txt");
        writes.SettingsChanged(
            {{"CallCNT", call}, {"Zenkai", QStringLiteral("offer %1").arg(call)}});
    }
    EXPECT_EQ(saver.Pending(), 2) << "one write for the three calls, behind the held job";
    ASSERT_TRUE(WriteFile("data.txt", "山田\r\n3\r\n"));
    release.set_value();
    saver.Drain();

    EXPECT_EQ(ReadFile("history.txt"), "26/12/17 10:00:01,0311111111\r\n"
                                       "26/12/17 10:00:02,0311111112\r\n"
                                       "26/12/17 10:00:03,0311111113\r\n");
    EXPECT_EQ(RegReadInteger("CallCNT", 0), 3);
    EXPECT_EQ(RegReadString("Zenkai", ""), "offer 3");
    EXPECT_FALSE(QFile::exists("data.txt.old111")) << "the old copy removed";

    // A change after the write asks for a new one.
    writes.SettingsChanged({{"CallCNT", 4}});
    saver.Drain();
    EXPECT_EQ(RegReadInteger("CallCNT", 0), 4);
}

} // namespace
