#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>

// What tells a file that changed from the one read before: which file the name leads to (a
// replacement by rename is another one), its size and the time of its last change, to the
// nanosecond. One stat, cheap enough to ask at every use.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{}; // contents; contents or attributes (cp -p keeps only the first)

    bool operator==(const FileStamp& o) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               same(modified, o.modified) && same(changed, o.changed);
    }
};

inline FileStamp StampOf(const struct stat& info) {
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

inline FileStamp StampFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return StampOf(info);
}
