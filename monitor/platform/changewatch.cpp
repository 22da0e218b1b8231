#include "monitor/platform/changewatch.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Whatever can change what the file's name leads to: its content, its attributes, its links
// (a replacement by rename takes its name), its removal.
constexpr uint32_t kFile =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
// A missing file's coming, seen from its folder.
constexpr uint32_t kFolder = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The watch ended: the file or folder went away.
constexpr uint32_t kEnded = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
} // namespace

ChangeWatch::~ChangeWatch() {
    Stop();
}

void ChangeWatch::Stop() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool ChangeWatch::Watch(const QString& path) {
    Stop();
    const QFileInfo file(path);
    name_ = QFile::encodeName(file.fileName());
    // A link may be pointed elsewhere or its target changed: neither is one file's notice.
    if (file.isSymLink())
        return false;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return false;
    if (::inotify_add_watch(fd_, QFile::encodeName(file.absoluteFilePath()).constData(), kFile) <
            0 &&
        (errno != ENOENT ||
         ::inotify_add_watch(fd_, QFile::encodeName(file.absolutePath()).constData(), kFolder) <
             0)) {
        Stop();
        return false;
    }
    return true;
}

bool ChangeWatch::MayHaveChanged() {
    if (fd_ < 0)
        return true;
    bool changed = false, ended = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t size = ::read(fd_, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break; // EAGAIN: all read
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & kEnded)
                ended = true;
            // A notice on the file itself has no name; one on the folder names what came.
            if ((event->mask & IN_Q_OVERFLOW) || event->len == 0 || name_ == event->name)
                changed = true;
        }
    }
    if (ended)
        Stop(); // every ask says "maybe" until watched again
    return changed;
}
