// The call file's fast replacement: a file made ready beside the target, used once, and the
// usual replacement whenever the target is no longer what it was prepared for.
#include "common/preparedfile.h"
#include "common/textfile.h"
#include "testkit/files.h"
#include "testkit/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class PreparedFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Everything in the folder, hidden files too.
    QStringList Names() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    static ino_t Inode(const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }
    static mode_t Mode(const QString& path) {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    }

    QTemporaryDir dir;
    const QString target = Path("data.txt");
    const QString prepared = Path(".data.txt.next");
};

// Prepared once, used once: the new content in place, the permissions of the file it replaced
// kept, the old content under the prepared file's name until the next Prepare replaces it. A
// write without a new Prepare goes the usual way and is just as whole.
TEST_F(PreparedFileTest, UsedOnceThenTheUsualWay) {
    ASSERT_TRUE(WriteFile(target, "old\r\n1\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    PreparedFile file;
    file.Prepare(target);
    EXPECT_EQ(Names(), (QStringList{".data.txt.next", "data.txt"}));
    EXPECT_EQ(ReadFile(prepared), "\n") << "one byte: its page in memory";
    EXPECT_EQ(PreparedFile::NameFor(target), prepared);

    const ino_t preparedInode = Inode(prepared);
    QString error, copy = "unset";
    ASSERT_TRUE(file.Write(target, "山田\r\n2\r\n", &error, &copy)) << error.toStdString();
    EXPECT_EQ(ReadFile(target), "山田\r\n2\r\n");
    EXPECT_EQ(Inode(target), preparedInode) << "the prepared file took its place";
    EXPECT_TRUE(copy.isEmpty()) << "nothing for the caller to remove";
    EXPECT_EQ(ReadFile(prepared), "old\r\n1\r\n") << "the old content, until the next Prepare";
    EXPECT_EQ(Mode(target), 0640u);

    ASSERT_TRUE(file.Write(target, "0312345678\r\n3\r\n", &error, &copy)) << error.toStdString();
    EXPECT_EQ(ReadFile(target), "0312345678\r\n3\r\n");
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(".data.txt~rw")) << "the usual way";
    EXPECT_EQ(Mode(target), 0640u);
    ASSERT_TRUE(QFile::remove(copy));

    file.Prepare(target);
    EXPECT_EQ(QFileInfo(prepared).size(), 1) << "the old content gave way to the next one";
    ASSERT_TRUE(file.Write(target, "4\r\n4\r\n", &error, &copy)) << error.toStdString();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(ReadFile(target), "4\r\n4\r\n");
    file.Discard();
    EXPECT_EQ(Names(), QStringList{"data.txt"}) << "Discard removes the old content too";
}

// The old content left under the prepared file's name is removed only while it is still there:
// a file someone put at that name since is left alone.
TEST_F(PreparedFileTest, DiscardRemovesOnlyTheOldContentItLeft) {
    ASSERT_TRUE(WriteFile(target, "old\r\n1\r\n"));
    PreparedFile file;
    file.Prepare(target);
    QString error;
    ASSERT_TRUE(file.Write(target, "新\r\n2\r\n", &error, nullptr)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(prepared));
    ASSERT_TRUE(WriteFile(prepared, "someone else's\r\n"));
    file.Discard();
    EXPECT_EQ(ReadFile(prepared), "someone else's\r\n");
}

// Whatever changed between Prepare and Write, the write is whole and right: the prepared file
// is not used where it would write past a link, lose permissions or go to another path.
struct ChangeCase {
    const char* name;
    std::function<void(const QString& dir)> change; // what happens after Prepare
    const char* writtenPath;                        // what Write is asked to replace
    const char* readPath;                           // where the content must then be
    mode_t mode;                                    // the permissions it must then have
    bool strangerAtPreparedName = false;            // someone else's file there, which stays
};

class PreparedFileChange : public PreparedFileTest,
                           public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PreparedFileChange, FallsBackToTheUsualWay) {
    const ChangeCase& c = GetParam();
    ASSERT_TRUE(WriteFile(target, "old\r\n1\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    PreparedFile file;
    file.Prepare(target);
    ASSERT_TRUE(QFileInfo::exists(prepared));
    c.change(dir.path());
    QString error, copy;
    ASSERT_TRUE(file.Write(Path(c.writtenPath), "新\r\n2\r\n", &error, &copy))
        << error.toStdString();
    EXPECT_EQ(ReadFile(Path(c.readPath)), "新\r\n2\r\n");
    EXPECT_EQ(Mode(Path(c.readPath)), c.mode);
    EXPECT_NE(copy, prepared);
    if (!copy.isEmpty())
        QFile::remove(copy);
    file.Discard();
    EXPECT_EQ(QFileInfo::exists(prepared), c.strangerAtPreparedName)
        << "the unused prepared file is removed, nothing else";
}

const ChangeCase kChanges[] = {
    {"TargetBecameALink",
     [](const QString& d) {
         QFile::remove(d + "/data.txt");
         WriteFile(d + "/elsewhere.txt", "x\r\n");
         QFile::link(d + "/elsewhere.txt", d + "/data.txt");
     },
     "data.txt", "elsewhere.txt", 0644},
    {"PermissionsChanged",
     [](const QString& d) { ::chmod(QFile::encodeName(d + "/data.txt").constData(), 0600); },
     "data.txt", "data.txt", 0600},
    {"TargetRemoved", [](const QString& d) { QFile::remove(d + "/data.txt"); }, "data.txt",
     "data.txt", 0644},
    {"AnotherPathAsked", [](const QString&) {}, "other.txt", "other.txt", 0644},
    {"PreparedNameLeadsElsewhere",
     [](const QString& d) {
         QFile::remove(d + "/.data.txt.next");
         WriteFile(d + "/.data.txt.next", "");
     },
     "data.txt", "data.txt", 0644, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, PreparedFileChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Permissions changed since the preparation: the next preparation makes the file anew with the
// new ones, and it is used again.
TEST_F(PreparedFileTest, PreparedAnewAfterAPermissionChange) {
    ASSERT_TRUE(WriteFile(target, "old\r\n1\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    PreparedFile file;
    file.Prepare(target);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    file.Prepare(target);
    EXPECT_EQ(Mode(prepared), 0600u);
    QString error, copy = "unset";
    ASSERT_TRUE(file.Write(target, "新\r\n2\r\n", &error, &copy)) << error.toStdString();
    EXPECT_TRUE(copy.isEmpty()) << "through the prepared file";
    EXPECT_EQ(Mode(target), 0600u);
}

// Another action chosen: Clear removes the prepared file and what a killed run left at its
// name, but not a link put there.
TEST_F(PreparedFileTest, ClearRemovesWhatARunLeft) {
    ASSERT_TRUE(WriteFile(target, "old\r\n1\r\n"));
    ASSERT_TRUE(WriteFile(prepared, "old\r\n0\r\n"));
    PreparedFile file;
    file.Clear(target);
    EXPECT_EQ(Names(), QStringList{"data.txt"});
    ASSERT_TRUE(QFile::link(target, prepared));
    file.Clear(target);
    EXPECT_TRUE(QFileInfo(prepared).isSymLink());
    EXPECT_EQ(ReadFile(target), "old\r\n1\r\n");
}

// Nothing is prepared for a target that is missing or is a link: the first write creates it
// (or writes through the link) the usual way.
TEST_F(PreparedFileTest, NothingPreparedForAMissingFileOrALink) {
    PreparedFile file;
    file.Prepare(target);
    EXPECT_TRUE(Names().isEmpty());
    ASSERT_TRUE(WriteFile(Path("real.txt"), "x\r\n"));
    ASSERT_TRUE(QFile::link(Path("real.txt"), target));
    file.Prepare(target);
    EXPECT_FALSE(QFileInfo::exists(prepared));
    QString error;
    ASSERT_TRUE(file.Write(target, "a\r\n1\r\n", &error, nullptr)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(target).isSymLink());
    EXPECT_EQ(ReadFile(Path("real.txt")), "a\r\n1\r\n");
}

// Preparing for another path removes the first one's file; Discard and the end of the object
// leave nothing behind.
TEST_F(PreparedFileTest, OnePreparedFileAtATimeAndNoneLeft) {
    ASSERT_TRUE(WriteFile(target, "1\r\n"));
    ASSERT_TRUE(WriteFile(Path("other.txt"), "2\r\n"));
    {
        PreparedFile file;
        file.Prepare(target);
        file.Prepare(target); // ready already: nothing more
        EXPECT_EQ(Names(), (QStringList{".data.txt.next", "data.txt", "other.txt"}));
        file.Prepare(Path("other.txt"));
        EXPECT_EQ(Names(), (QStringList{".other.txt.next", "data.txt", "other.txt"}));
    }
    EXPECT_EQ(Names(), (QStringList{"data.txt", "other.txt"}));
    EXPECT_EQ(ReadFile(target), "1\r\n");
    EXPECT_EQ(ReadFile(Path("other.txt")), "2\r\n");
}

// What a killed run left at the prepared file's name (its empty prepared file, or the old
// content of a replacement not yet removed) is taken over and used; a link, a file with a second
// name is left exactly as it is, and the write goes the usual way.
struct LeftoverCase {
    const char* name;
    std::function<void(const QString& prepared, const QString& dir)> leave;
    bool takenOver;
};

class PreparedFileLeftover : public PreparedFileTest,
                             public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(PreparedFileLeftover, OnlyAPlainFileOfOursIsTakenOver) {
    const LeftoverCase& c = GetParam();
    ASSERT_TRUE(WriteFile(target, "old\r\n1\r\n"));
    ASSERT_TRUE(WriteFile(Path("someone.txt"), "theirs\r\n"));
    c.leave(prepared, dir.path());
    const QFileInfo before(prepared);
    const QString leftContent = ReadFile(prepared);
    PreparedFile file;
    file.Prepare(target);
    QString error, copy;
    ASSERT_TRUE(file.Write(target, "新\r\n2\r\n", &error, &copy)) << error.toStdString();
    EXPECT_EQ(ReadFile(target), "新\r\n2\r\n");
    EXPECT_EQ(ReadFile(Path("someone.txt")), "theirs\r\n");
    if (c.takenOver) {
        EXPECT_TRUE(copy.isEmpty()) << copy.toStdString();
        EXPECT_EQ(ReadFile(prepared), "old\r\n1\r\n") << "swapped out through it";
    } else {
        EXPECT_FALSE(copy.isEmpty()) << "the usual way";
        EXPECT_EQ(QFileInfo(prepared).isSymLink(), before.isSymLink());
        EXPECT_EQ(ReadFile(prepared), leftContent) << "left as it was";
    }
}

const LeftoverCase kLeftovers[] = {
    {"OurEmptyFile", [](const QString& p, const QString&) { WriteFile(p, ""); }, true},
    {"AnOldCopy", [](const QString& p, const QString&) { WriteFile(p, "old\r\n0\r\n"); }, true},
    {"ALink", [](const QString& p, const QString& d) { QFile::link(d + "/someone.txt", p); },
     false},
    {"AnEmptyFileWithASecondName",
     [](const QString& p, const QString& d) {
         WriteFile(p, "");
         ::link(QFile::encodeName(p).constData(), QFile::encodeName(d + "/hard.txt").constData());
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(Cases, PreparedFileLeftover, ::testing::ValuesIn(kLeftovers),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that cannot be finished (the disk full, here a size limit) leaves the target as it
// was, says why, and leaves no prepared file behind.
TEST_F(PreparedFileTest, FailedWriteLeavesTheTargetWhole) {
    ASSERT_TRUE(WriteFile(target, "old\r\n1\r\n"));
    PreparedFile file;
    file.Prepare(target);
    ASSERT_TRUE(QFileInfo::exists(prepared));
    QString error, copy;
    bool ok;
    {
        FileSizeLimit limit(4);
        ok = file.Write(target, "0312345678\r\n2\r\n", &error, &copy);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
    EXPECT_EQ(ReadFile(target), "old\r\n1\r\n");
    EXPECT_EQ(Names(), QStringList{"data.txt"});
}

// The file holds exactly what was written, whatever its length beside the byte the prepared
// file waits with: shorter, as long, longer than its block. Nothing to write goes the usual way.
TEST_F(PreparedFileTest, WrittenBytesExactlyWhateverTheirLength) {
    const struct {
        QByteArray bytes;
        bool prepared;
    } cases[] = {
        {"x", true},
        {"\n", true},
        {"山田\r\n12\r\n", true},
        {QByteArray(5000, 'a') + "\r\n7\r\n", true},
        {QByteArray(), false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(target, "old\r\n1\r\n"));
        PreparedFile file;
        file.Prepare(target);
        QString error, copy;
        ASSERT_TRUE(file.Write(target, c.bytes, &error, &copy)) << error.toStdString();
        EXPECT_EQ(ReadFile(target).toUtf8(), c.bytes) << c.bytes.size();
        EXPECT_EQ(copy.isEmpty(), c.prepared) << c.bytes.size();
        if (!copy.isEmpty())
            QFile::remove(copy);
    }
}

// TextLines gives the lines SplitTextLines gives, one at a time, and may stop early.
TEST(TextLines, SameLinesAsSplitTextLines) {
    for (const QString& text :
         {QString(), QStringLiteral("\r\n"), QStringLiteral("a"), QStringLiteral("a\r\nb\r\n"),
          QStringLiteral("a\rb\nc"), QStringLiteral("a\n\nb\r\r\n"), QStringLiteral("\n\r")}) {
        QStringList read;
        TextLines lines(text);
        for (QStringView line; lines.Next(&line);)
            read.append(line.toString());
        EXPECT_EQ(read, SplitTextLines(text)) << text.toStdString();
    }
}

} // namespace
