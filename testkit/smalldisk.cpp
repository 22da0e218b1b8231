/*
 * Mounts a size-limited tmpfs over a folder, so that a test can run into a full disk, and detaches
 * it at the end. The constructor first moves the process into a private mount namespace, then
 * mounts; a step that fails leaves its reason in problem_ and mounted_ false, which keeps the
 * destructor from unmounting anything. Fill and Free share one filler file in that folder.
 */
#include "testkit/smalldisk.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const char* const kFiller = ".filler";

QString Reason(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

SmallDisk::SmallDisk(const QString& folder, int kib) : folder_(QDir(folder).absolutePath()) {
    // One namespace serves the whole process. The flag is set only after both calls succeed, so
    // after a failure the next object tries again.
    static bool ownNamespace = false;
    if (!ownNamespace) {
        if (::unshare(CLONE_NEWNS) != 0) {
            problem_ = Reason("no mount namespace of our own (root needed)");
            return;
        }
        // Mounts made here stay here.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            problem_ = Reason("mounts cannot be made private");
            return;
        }
        ownNamespace = true;
    }
    // Asked before the mount: a working directory already in the folder stays on the covered one
    // until it is entered again by path.
    const bool inside = QDir::currentPath() == folder_;
    QDir().mkpath(folder_);
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        problem_ = Reason("tmpfs cannot be mounted");
        return;
    }
    mounted_ = true;
    if (inside)
        QDir::setCurrent(folder_);
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH lets the unmount go through even while files or a working directory there are in
    // use.
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool SmallDisk::Fill() {
    const QByteArray path = QFile::encodeName(folder_ + u'/' + QLatin1String(kFiller));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    // Whole pages first, then single bytes into the last one.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    // errno still belongs to the write that ended the loop; it is read before close, which may
    // change it.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallDisk::Free() {
    QFile::remove(folder_ + u'/' + QLatin1String(kFiller));
}
