#pragma once

#include "testkit/readerthread.h"

#include <QString>
#include <mutex>
#include <vector>

// Each time a file is renamed into the folder under the name (inotify): when this watch's thread
// woke up for it (RealNow()), and what the file held as read right after.
class RenameWatch {
public:
    struct Event {
        qint64 at;
        QString text;
    };

    RenameWatch(const QString& folder, const QString& name);
    ~RenameWatch() { reader_.Stop(); }
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;

    bool watching() const { return reader_.running(); }
    int size() const;
    std::vector<Event> events() const;

private:
    bool Read(int fd);

    QString folder_, name_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    ReaderThread reader_; // last: ends before what it fills goes away
};
