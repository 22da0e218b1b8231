#include "common/filesaver.h"
#include "common/textfile.h"
#include "testkit/files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Jobs run off the caller's thread, one at a time, in the order posted; Drain returns once all
// are done, also those posted while the first one ran.
TEST(FileSaver, RunsInOrderOffTheCallersThread) {
    FileSaver saver;
    std::mutex m;
    QStringList ran;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    QThread* jobThread = nullptr;
    saver.Post([&, released] {
        jobThread = QThread::currentThread();
        released.wait(); // holds the line while the rest is posted
        std::lock_guard lock(m);
        ran << "first";
    });
    for (const char* name : {"call file", "log", "settings"})
        saver.Post([&, text = QString::fromLatin1(name)] {
            std::lock_guard lock(m);
            ran << text;
        });
    EXPECT_EQ(saver.Pending(), 4);
    release.set_value();
    saver.Drain();
    EXPECT_EQ(saver.Pending(), 0);
    EXPECT_EQ(ran, (QStringList{"first", "call file", "log", "settings"}));
    EXPECT_NE(jobThread, QThread::currentThread());
}

// Going away, it writes what is still waiting.
TEST(FileSaver, DestructionWritesWhatWaits) {
    QTemporaryDir dir;
    std::atomic<int> done{0};
    {
        FileSaver saver;
        for (int i = 0; i < 50; ++i)
            saver.Post([&, i] {
                WriteTextFile(dir.filePath("f"), {QString::number(i)});
                ++done;
            });
    }
    EXPECT_EQ(done, 50);
    EXPECT_EQ(ReadFile(dir.filePath("f")), "49\r\n");
}

// The unsynced write: complete and in place at once, the old file's permissions kept, no
// leftover beside it; SyncFile then makes it durable.
TEST(FileSaver, UnsyncedWriteIsCompleteAndKeepsPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    ASSERT_TRUE(WriteFile(path, "old"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
    QString error;
    ASSERT_TRUE(WriteFileAtomically(path, "new\r\n", &error, Durability::Later))
        << error.toStdString();
    EXPECT_EQ(ReadFile(path), "new\r\n");
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser |
                                            QFileDevice::ReadGroup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.txt"});
    EXPECT_TRUE(SyncFile(path, &error)) << error.toStdString();

    // The old content left for the caller to remove, when it asks for that.
    QString oldCopy;
    ASSERT_TRUE(WriteFileAtomically(path, "newer\r\n", &error, Durability::Later, &oldCopy));
    EXPECT_EQ(ReadFile(path), "newer\r\n");
    if (!oldCopy.isEmpty()) { // where the file system cannot swap names, nothing is left
        EXPECT_EQ(ReadFile(oldCopy), "new\r\n");
        EXPECT_TRUE(QFileInfo(oldCopy).fileName().startsWith(".data.txt~rw"));
    }
    // A link stays a link: what it points to gets the new content.
    const QString target = dir.filePath("cti-incoming.txt");
    ASSERT_TRUE(WriteFile(target, "old\r\n"));
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(WriteFileAtomically(link, "linked\r\n", &error, Durability::Later));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(target), "linked\r\n");

    // A folder where the file should be is never swapped away.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.txt"));
    EXPECT_FALSE(
        WriteFileAtomically(dir.filePath("folder.txt"), "x", &error, Durability::Later, &oldCopy));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.txt")).isDir());
    EXPECT_TRUE(oldCopy.isEmpty());

    EXPECT_FALSE(
        WriteFileAtomically(dir.filePath("no/such/data.txt"), "x", &error, Durability::Later));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOENT))) << "the system's reason";
    EXPECT_FALSE(SyncFile(dir.filePath("missing"), &error));
}

} // namespace
