#pragma once

#include <QByteArray>
#include <QString>

// Tells whether a file may have changed since it was last asked, from the kernel's notices
// (inotify): on the file itself while it exists (written, its attributes or links changed,
// replaced, removed), on its folder for its coming while it does not. The notices are read only
// when asked: nothing wakes the program while nobody asks, and an ask costs one read in place
// of a look-up of the file. Without a watch (the kernel's limit reached, the file or its folder
// gone since, a link) every ask says "maybe" until Watch is called again.
class ChangeWatch {
public:
    ChangeWatch() = default;
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Watches the file at path from now on (as it is now: call again after it was replaced);
    // false when the kernel gives no watch.
    bool Watch(const QString& path);
    // True when a notice since the last ask concerns the file, when notices were lost, or
    // without a watch.
    bool MayHaveChanged();
    bool IsWatching() const { return fd_ >= 0; }

private:
    void Stop();

    int fd_ = -1;
    QByteArray name_;
};
