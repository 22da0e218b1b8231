#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// One RingWatch per user: a lock file "RingWatch.lock" in the user's runtime folder, held for
// the life of the process. A lock left by a crashed process is taken over.
class SingleInstance {
public:
    // True when this process is the only instance.
    bool Acquire();
    static QString LockPath();

private:
    std::unique_ptr<QLockFile> lock_;
};
