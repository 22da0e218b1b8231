/*
 * Records each rename of one file name into a folder by reading inotify events on the reader's own
 * thread. The constructor hands the descriptor to the reader, which calls Read when events are
 * queued; Read appends to the list that size and events look at under the mutex.
 */
#include "testkit/renamewatch.h"

#include "testkit/files.h"
#include "testkit/realclock.h"

#include <QFile>
#include <sys/inotify.h>
#include <unistd.h>

RenameWatch::RenameWatch(const QString& folder, const QString& name)
    : folder_(folder), name_(name) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return;
    if (inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_MOVED_TO) < 0) {
        ::close(fd);
        // The reader is never started then, so watching() stays false.
        return;
    }
    reader_.Start(fd, [this](int inotify) { return Read(inotify); });
}

int RenameWatch::size() const {
    std::lock_guard lock(mutex_);
    return int(events_.size());
}

std::vector<RenameWatch::Event> RenameWatch::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

bool RenameWatch::Read(int fd) {
    const QByteArray name = QFile::encodeName(name_);
    alignas(inotify_event) char buffer[16384];
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    const qint64 at = RealNow(); // this thread's wake-up is in every time
    for (ssize_t offset = 0; offset < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        // Records vary in length: the name after the fixed part takes len bytes, padded with NULs.
        offset += ssize_t(sizeof(inotify_event) + event->len);
        if (event->len == 0 || name != event->name)
            continue;
        const QString text = ReadFile(folder_ + u'/' + name_);
        std::lock_guard lock(mutex_);
        events_.push_back({at, text});
    }
    return true;
}
