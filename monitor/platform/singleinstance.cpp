#include "monitor/platform/singleinstance.h"

#include <QDir>
#include <QStandardPaths>

QString SingleInstance::LockPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/RingWatch.lock");
}

bool SingleInstance::Acquire() {
    lock_ = std::make_unique<QLockFile>(LockPath());
    lock_->setStaleLockTime(0); // stale only when its process is gone
    return lock_->tryLock(0);
}
