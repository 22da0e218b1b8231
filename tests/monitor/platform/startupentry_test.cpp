/*
 * Checks the desktop entries that start the program at login. CreateShortcut writes the program
 * into Exec and its working folder into Path, GetShortcutTarget reads the program back, and
 * FindShortcut and DeleteShortcut go by that target and not by the entry's file name. Each test
 * has its own temporary profile, so entries do not carry over from one test to the next.
 */
#include "monitor/platform/startupentry.h"
#include "testkit/tempprofile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class StartupEntry : public ::testing::Test {
protected:
    // Must stay declared before folder: members are initialised in this order, and the startup
    // path has to be asked for when the temporary profile is already in place.
    TempProfile profile;
    QString folder = GetSpecialFolderPath(SpecialFolder::Startup);
    QStringList entries() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
};

TEST_F(StartupEntry, FolderIsTheUsersAutostart) {
    EXPECT_EQ(folder, profile.configHome() + "/autostart");
}

TEST_F(StartupEntry, CreatedEntryStartsTheProgramInItsFolder) {
    // The blank in the path forces quotes around the program in Exec, while Path takes the folder
    // as it is, without them.
    const QString target = "/opt/ring watch/RingWatch";
    ASSERT_TRUE(CreateShortcut(target, folder, "2026 BRINDLEAF RingWatch"));
    EXPECT_EQ(entries(), QStringList{"2026 BRINDLEAF RingWatch.desktop"});
    QFile file(folder + "/2026 BRINDLEAF RingWatch.desktop");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/ring watch/RingWatch\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nPath=/opt/ring watch\n"));
    EXPECT_EQ(GetShortcutTarget(file.fileName()), target);

    // Writing it again replaces it.
    ASSERT_TRUE(CreateShortcut(target, folder, "2026 BRINDLEAF RingWatch"));
    EXPECT_EQ(entries().size(), 1);
}

TEST_F(StartupEntry, ArgumentsAndWorkingFolderAreWritten) {
    const QString target = "/usr/bin/RingWatch";
    // A working folder passed in takes the place of the program's own folder, which would have
    // been /usr/bin here.
    ASSERT_TRUE(CreateShortcut(target, folder, "entry", {"--data-folder"},
                               "/home/u/.local/share/BRINDLEAF/RingWatch"));
    QFile file(folder + "/entry.desktop");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("\nExec=/usr/bin/RingWatch --data-folder\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nPath=/home/u/.local/share/BRINDLEAF/RingWatch\n"));
    EXPECT_EQ(GetShortcutTarget(file.fileName()), target) << "the arguments are not the program";
    EXPECT_EQ(FindShortcut(target, folder), file.fileName());
}

// Each path holds something that needs care in an entry: blanks, non-ASCII letters, the characters
// escaped inside quotes, a percent sign, a tab. The entry name stays the same, so each round
// overwrites the one before.
TEST_F(StartupEntry, PathsSurviveTheRoundTrip) {
    for (const QString& target :
         {QString("/usr/bin/RingWatch"), QString("/home/u/着信 モニタ/RingWatch"),
          QString("/tmp/a\"b$c`d\\e/Ring Watch"), QString("/tmp/100%/RingWatch"),
          QString("/tmp/tab\there/x")}) {
        ASSERT_TRUE(CreateShortcut(target, folder, "entry"));
        EXPECT_EQ(GetShortcutTarget(folder + "/entry.desktop"), target) << target.toStdString();
    }
}

TEST_F(StartupEntry, ExecQuoting) {
    EXPECT_EQ(QuoteExecArgument("/usr/bin/RingWatch"), "/usr/bin/RingWatch");
    EXPECT_EQ(QuoteExecArgument("/a b/c"), "\"/a b/c\"");
    // Quote, dollar, backtick and backslash each get a backslash inside the quotes. A percent sign
    // is doubled instead, because a single one starts a field code such as %U, and needs no quotes
    // by itself.
    EXPECT_EQ(QuoteExecArgument("/a\"$`\\"), "\"/a\\\"\\$\\`\\\\\"");
    EXPECT_EQ(QuoteExecArgument("/a%b"), "/a%%b");
    // The reverse step: reading stops at the first blank outside quotes, so arguments and field
    // codes are left out.
    EXPECT_EQ(FirstExecArgument("/usr/bin/x --flag %U"), "/usr/bin/x");
    EXPECT_EQ(FirstExecArgument("\"/a b/c\" -d"), "/a b/c");
}

// Entries are taken in name order and one is removed per call. "a other" is passed over because
// its target differs, "b first" goes first, and "c second" remains for the next call.
TEST_F(StartupEntry, DeleteRemovesFirstEntryForTheProgramWhateverItsName) {
    const QString target = "/opt/RingWatch/RingWatch";
    ASSERT_TRUE(CreateShortcut("/usr/bin/other", folder, "a other"));
    ASSERT_TRUE(CreateShortcut(target, folder, "b first"));
    ASSERT_TRUE(CreateShortcut(target, folder, "c second"));
    EXPECT_EQ(FindShortcut(target, folder), folder + "/b first.desktop");

    EXPECT_TRUE(DeleteShortcut(target, folder));
    EXPECT_EQ(entries(), (QStringList{"a other.desktop", "c second.desktop"}));
    EXPECT_TRUE(DeleteShortcut(target.toLower(), folder)) << "letter case does not matter";
    EXPECT_EQ(entries(), QStringList{"a other.desktop"});
    EXPECT_FALSE(DeleteShortcut(target, folder));
}

// The whole path is compared, so the same file name in another folder is no match and the old
// entry stays where it is.
TEST_F(StartupEntry, MovedProgramIsNotFound) {
    ASSERT_TRUE(CreateShortcut("/old/place/RingWatch", folder, "x"));
    EXPECT_EQ(FindShortcut("/new/place/RingWatch", folder), "");
    EXPECT_FALSE(DeleteShortcut("/new/place/RingWatch", folder));
    EXPECT_EQ(entries().size(), 1);
}

TEST_F(StartupEntry, ForeignFilesAreNoEntries) {
    QDir().mkpath(folder);
    QFile bad(folder + "/broken.desktop");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Exec counts just inside the [Desktop Entry] group; the same key under another group must not
    // make the file an entry for the program.
    bad.write("[Other Group]\nExec=/opt/RingWatch/RingWatch\n");
    bad.close();
    EXPECT_EQ(GetShortcutTarget(bad.fileName()), "");
    EXPECT_EQ(GetShortcutTarget(folder + "/missing.desktop"), "");
    EXPECT_EQ(FindShortcut("/opt/RingWatch/RingWatch", folder), "");
}

} // namespace
