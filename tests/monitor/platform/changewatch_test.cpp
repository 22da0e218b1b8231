#include "monitor/platform/changewatch.h"
#include "testkit/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ChangeWatchTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    static bool Append(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
    }
    // What a saver does: a new file beside it, renamed over it.
    static bool Replace(const QString& path, const QByteArray& bytes) {
        const QString next = path + QStringLiteral(".new");
        return WriteFile(next, bytes) && ::rename(QFile::encodeName(next).constData(),
                                                  QFile::encodeName(path).constData()) == 0;
    }

    QTemporaryDir dir;
    const QString book = Path("address.lst");
};

// Each way a file's content can change is noticed once; what happens to other files in the
// folder, and reading the file, are not, so most asks cost no look-up of the file.
TEST_F(ChangeWatchTest, EachChangeOnceAndNothingElse) {
    const struct {
        const char* what;
        std::function<bool(const QString&)> act;
        bool noticed;
    } cases[] = {
        {"nothing", [](const QString&) { return true; }, false},
        {"read", [](const QString& p) { return ReadFile(p) == "0312345678,山田\r\n"; }, false},
        {"another file written and renamed in the folder",
         [this](const QString&) { return Replace(Path("data.txt"), "x\r\n1\r\n"); }, false},
        {"another file removed", [this](const QString&) { return QFile::remove(Path("data.txt")); },
         false},
        {"appended to", [](const QString& p) { return Append(p, "0501234567,佐藤\r\n"); }, true},
        {"written in place, same size",
         [](const QString& p) {
             QFile file(p);
             return file.open(QIODevice::ReadWrite) && file.seek(0) && file.write("9") == 1;
         },
         true},
        {"permissions changed",
         [](const QString& p) { return ::chmod(QFile::encodeName(p).constData(), 0600) == 0; },
         true},
        {"replaced by rename",
         [this](const QString& p) { return Replace(p, "0312345678,鈴木\r\n"); }, true},
        {"removed", [](const QString& p) { return QFile::remove(p); }, true},
    };
    for (const auto& c : cases) {
        if (!QFile::exists(book)) {
            ASSERT_TRUE(WriteFile(book, "0312345678,山田\r\n"));
        }
        ChangeWatch watch;
        ASSERT_TRUE(watch.Watch(book)) << c.what;
        ASSERT_TRUE(c.act(book)) << c.what;
        EXPECT_EQ(watch.MayHaveChanged(), c.noticed) << c.what;
        if (c.noticed)
            continue;
        EXPECT_FALSE(watch.MayHaveChanged()) << c.what << ": asked again";
    }
}

// A replaced or removed file ends the watch on it: every ask says "maybe" until it is watched
// again as it is now, and that watch sees the next change.
TEST_F(ChangeWatchTest, ReplacedFileIsWatchedAgainAsItIsNow) {
    ASSERT_TRUE(WriteFile(book, "0312345678,山田\r\n"));
    ChangeWatch watch;
    ASSERT_TRUE(watch.Watch(book));
    ASSERT_TRUE(Replace(book, "0312345678,佐藤\r\n"));
    EXPECT_TRUE(watch.MayHaveChanged());
    EXPECT_FALSE(watch.IsWatching()) << "the file watched is gone";
    EXPECT_TRUE(watch.MayHaveChanged()) << "without a watch: maybe";

    ASSERT_TRUE(watch.Watch(book));
    EXPECT_FALSE(watch.MayHaveChanged());
    ASSERT_TRUE(Append(book, "0501234567,鈴木\r\n"));
    EXPECT_TRUE(watch.MayHaveChanged()) << "the new file's change";
    EXPECT_FALSE(watch.MayHaveChanged());
}

// A missing file is watched for from its folder: its coming, by any way, is noticed; other
// names are not.
TEST_F(ChangeWatchTest, MissingFileIsNoticedWhenItComes) {
    for (const bool byRename : {false, true}) {
        QFile::remove(book);
        ChangeWatch watch;
        ASSERT_TRUE(watch.Watch(book));
        ASSERT_TRUE(WriteFile(Path("history.txt"), "26/12/17 10:00:00,0312345678\r\n"));
        EXPECT_FALSE(watch.MayHaveChanged()) << "another name";
        ASSERT_TRUE(byRename ? Replace(book, "0312345678,山田\r\n")
                             : WriteFile(book, "0312345678,山田\r\n"));
        EXPECT_TRUE(watch.MayHaveChanged()) << byRename;
    }
}

// Where the kernel's notices cannot tell: a link (pointed elsewhere, or its target changed)
// and a folder that went away. Every ask says "maybe", so the caller looks every time.
TEST_F(ChangeWatchTest, LinksAndLostFoldersAlwaysSayMaybe) {
    ASSERT_TRUE(WriteFile(Path("other.lst"), "0312345678,伊藤\r\n"));
    ASSERT_TRUE(QFile::link(Path("other.lst"), book));
    ChangeWatch link;
    EXPECT_FALSE(link.Watch(book));
    EXPECT_TRUE(link.MayHaveChanged());
    EXPECT_TRUE(link.MayHaveChanged());

    QTemporaryDir gone;
    const QString missing = QDir(gone.path()).filePath(QStringLiteral("address.lst"));
    ChangeWatch folder;
    ASSERT_TRUE(folder.Watch(missing));
    EXPECT_FALSE(folder.MayHaveChanged());
    ASSERT_TRUE(gone.remove());
    EXPECT_TRUE(folder.MayHaveChanged()) << "the folder went away";
    EXPECT_FALSE(folder.IsWatching());

    ChangeWatch none;
    EXPECT_FALSE(none.Watch(Path("no/such/folder/address.lst")));
    EXPECT_TRUE(none.MayHaveChanged());
}

// More notices than the kernel keeps, while the file is missing: the lost ones may have told
// of its coming, so they are taken for a change. Before the loss, other names are not.
TEST_F(ChangeWatchTest, LostNoticesCountAsAChange) {
    ChangeWatch watch;
    ASSERT_TRUE(watch.Watch(book));
    const int limit = ReadFile("/proc/sys/fs/inotify/max_queued_events").trimmed().toInt();
    ASSERT_GT(limit, 0);
    // Two names in turn: the kernel merges a notice with the same one just before it.
    const QByteArray names[] = {QFile::encodeName(Path("a.tmp")), QFile::encodeName(Path("b.tmp"))};
    const auto comeAndGo = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const QByteArray& name = names[i % 2];
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::close(fd) != 0 || ::unlink(name.constData()) != 0)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(comeAndGo(limit / 2));
    EXPECT_FALSE(watch.MayHaveChanged()) << "other names, all read";
    ASSERT_TRUE(comeAndGo(limit + 2));
    EXPECT_TRUE(watch.MayHaveChanged()) << "notices lost";
    EXPECT_FALSE(watch.MayHaveChanged()) << "and read";
}

} // namespace
