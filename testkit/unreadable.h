#pragma once

#include <QString>
#include <cstdint>

// Makes a file unreadable for this thread while it lives: mode 0000, and when the test runs as
// root, the thread's capabilities that read past file modes (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) are set aside. Renaming over it in a folder of ours still works, as it
// would for a user whose file lost its read permission.
class UnreadableFile {
public:
    explicit UnreadableFile(const QString& path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // False when the file could not be made unreadable (the test should then stop).
    bool active() const { return active_; }

private:
    QString path_;
    bool active_ = false;
    bool dropped_ = false;
    uint32_t savedEffective_[2] = {0, 0};
};
