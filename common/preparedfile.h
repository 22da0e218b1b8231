#pragma once

#include <QByteArray>
#include <QString>
#include <ctime>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

// A file made ready beside one target before it is needed, so that replacing the target costs
// a write and a rename: creating a file (its name in the folder, its inode) is the dearest step
// of a replacement and is done here off the hurried path. The file waits under a hidden name of
// its own (".data.txt.next" beside data.txt) holding one byte, its first page in memory, and a
// later start takes it over when a killed run left a file there. It is not held open while it
// waits.
class PreparedFile {
public:
    PreparedFile() = default;
    ~PreparedFile();
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;

    // Makes a file ready to replace path (nothing when one is ready for it already; one ready
    // for another path is removed). Only a plain file that exists is prepared for: a link or a
    // missing file goes the usual way. Always from the same thread, any other than Write's.
    void Prepare(const QString& path);

    // What WriteFileAtomically(path, bytes, error, Durability::Later, replacedCopy) does, through
    // the prepared file when it is ready for path and path is still a plain file with the
    // permissions it was prepared for; the usual way otherwise. The prepared file is used up;
    // the old content it swapped out is left for the next Prepare or Discard to remove (not in
    // *replacedCopy).
    bool Write(const QString& path, const QByteArray& bytes, QString* error, QString* replacedCopy);

    // Removes a prepared file that was not used, and old content left (the end of the program).
    void Discard();
    // Discard, and what a killed run left at the prepared file's name for path (another action
    // is chosen: nothing is prepared for path any more).
    void Clear(const QString& path);

    // The name the prepared file has for path.
    static QString NameFor(const QString& path);

private:
    void DiscardLocked();

    std::mutex mutex_;
    QString path_;        // as the caller names it
    QByteArray target_;   // path, encoded
    QByteArray prepared_; // the prepared file's name, encoded
    bool ready_ = false;  // a file waits at prepared_
    // The file last written, closed by the next Prepare or Discard, which follow each call at
    // once on another thread (closing costs the file system work).
    int written_ = -1;
    mode_t mode_ = 0;
    // A file as it was when last seen: a number the file system gives again may be someone
    // else's file by then (nothing holds ours open), and the size and time tell them apart.
    struct Identity {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        static Identity Of(const struct stat& info) {
            return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
        }
        bool Is(const struct stat& info) const {
            return info.st_dev == device && info.st_ino == inode && info.st_size == size &&
                   info.st_mtim.tv_sec == modified.tv_sec &&
                   info.st_mtim.tv_nsec == modified.tv_nsec;
        }
    };
    Identity made_{}; // the prepared file, which its name must still lead to
    // The old content left at prepared_, as it was when swapped out.
    std::optional<Identity> swappedOut_;
};
