#include "common/preparedfile.h"

#include "common/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr off_t kReserved = 4096; // a call file's few lines, in one block
} // namespace

PreparedFile::~PreparedFile() {
    Discard();
}

QString PreparedFile::NameFor(const QString& path) {
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".next");
}

namespace {

// A plain file of ours with no other name: what this program leaves at a prepared file's name.
bool OursAlone(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

} // namespace

void PreparedFile::Prepare(const QString& path) {
    // The files are made outside the lock: a call writing meanwhile goes the usual way instead
    // of waiting for them.
    const QByteArray target = QFile::encodeName(path);
    struct stat old {};
    const bool plain =
        !path.isEmpty() && ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    {
        std::lock_guard lock(mutex_);
        if (ready_ && path_ == path && plain && (old.st_mode & 07777) == mode_)
            return;
        DiscardLocked();
    }
    if (!plain)
        return;
    const QByteArray prepared = QFile::encodeName(NameFor(path));
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(prepared.constData(), flags, old.st_mode & 07777);
    struct stat left {};
    // Left by a run that was killed: the file it had prepared, or the old content a
    // replacement left there, is taken over. A link, a file with a second name or someone
    // else's is left alone, and the usual way is taken.
    if (fd < 0 && errno == EEXIST && ::lstat(prepared.constData(), &left) == 0 && OursAlone(left) &&
        ::unlink(prepared.constData()) == 0)
        fd = ::open(prepared.constData(), flags, old.st_mode & 07777);
    if (fd < 0)
        return;
    ::fchmod(fd, old.st_mode & 07777); // the umask took bits the old file had
    // Its first block reserved now (the size stays 0): the write then finds room without
    // asking the file system for it, even on a disk filled up since.
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kReserved);
    // One byte now, which the first byte of the content overwrites: the file's first page is
    // then in memory already, and the write costs no page of its own. pwrite leaves the file's
    // offset at 0, where the content goes.
    ::pwrite(fd, "\n", 1, 0);
    struct stat made {};
    ::fstat(fd, &made);
    // Not held open while it waits: an open file would keep the folder's file system from
    // being remounted read-only, or unmounted, for as long as no call comes.
    ::close(fd);
    std::lock_guard lock(mutex_); // prepared on one thread only: nothing came in meanwhile
    path_ = path;
    target_ = target;
    prepared_ = prepared;
    ready_ = true;
    mode_ = old.st_mode & 07777;
    made_ = Identity::Of(made);
}

bool PreparedFile::Write(const QString& path, const QByteArray& bytes, QString* error,
                         QString* replacedCopy) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    struct stat now {
    }, prepared{};
    // The prepared file is used only while its name still leads to it and the target is the
    // plain file, of the permissions, it was prepared for.
    const bool usable = lock.owns_lock() && ready_ && path_ == path && !bytes.isEmpty() &&
                        ::lstat(target_.constData(), &now) == 0 && S_ISREG(now.st_mode) &&
                        (now.st_mode & 07777) == mode_;
    const int fd =
        usable ? ::open(prepared_.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0 || ::fstat(fd, &prepared) != 0 || !made_.Is(prepared)) {
        if (fd >= 0)
            ::close(fd);
        if (lock.owns_lock())
            lock.unlock();
        return WriteFileAtomically(path, bytes, error, Durability::Later, replacedCopy);
    }
    if (replacedCopy)
        replacedCopy->clear();
    ready_ = false;
    path_.clear();
    if (written_ >= 0)
        ::close(written_);
    // Closed by the next Prepare, off the hurried path (closing costs the file system work).
    written_ = fd;
    if (const int failure = WriteWhole(fd, bytes)) {
        // The disk is full: the usual way could not do better.
        ::unlink(prepared_.constData());
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    // Swapped, not renamed over: see WriteFileAtomically. The old content stays under the
    // prepared file's name until the next Prepare (or Discard) removes it, so that nobody else
    // removes a file by that name which may by then be the next prepared one.
    if (::renameat2(AT_FDCWD, prepared_.constData(), AT_FDCWD, target_.constData(),
                    RENAME_EXCHANGE) == 0) {
        swappedOut_ = Identity::Of(now);
        return true;
    }
    if (::rename(prepared_.constData(), target_.constData()) == 0)
        return true;
    // The prepared file went away under us: the usual way still writes the call file.
    lock.unlock();
    return WriteFileAtomically(path, bytes, error, Durability::Later, replacedCopy);
}

void PreparedFile::Clear(const QString& path) {
    std::lock_guard lock(mutex_);
    DiscardLocked();
    // What a killed run left for this path, when no call file is to be prepared any more.
    const QByteArray left = QFile::encodeName(NameFor(path));
    struct stat info {};
    if (!path.isEmpty() && ::lstat(left.constData(), &info) == 0 && OursAlone(info))
        ::unlink(left.constData());
}

void PreparedFile::Discard() {
    std::lock_guard lock(mutex_);
    DiscardLocked();
}

void PreparedFile::DiscardLocked() {
    if (written_ >= 0) {
        ::close(written_);
        written_ = -1;
    }
    if (ready_) {
        struct stat now {};
        if (::lstat(prepared_.constData(), &now) == 0 && made_.Is(now))
            ::unlink(prepared_.constData()); // only while the name still leads to it
        ready_ = false;
        path_.clear();
    }
    // The old content a replacement left under the prepared file's name, if it is still there.
    if (swappedOut_) {
        struct stat left {};
        if (::lstat(prepared_.constData(), &left) == 0 && swappedOut_->Is(left))
            ::unlink(prepared_.constData());
        swappedOut_.reset();
    }
}
