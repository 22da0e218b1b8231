#include "monitor/store/settingsstore.h"

#include "common/logging.h"
#include "common/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <utility>

SettingsStore::SettingsStore(const QString& path)
    : path_(path), lock_(path_ + QStringLiteral(".lock")) {
    // A lock that cannot be made at all (a full disk, a read-only folder) is not said here: the
    // write that follows fails the same way and says why.
    if (QDir().mkpath(QFileInfo(path_).absolutePath()) && !lock_.tryLock(kLockWaitMs) &&
        lock_.error() == QLockFile::LockFailedError)
        qCWarning(lcSettings).noquote() << "the settings lock" << path_ + ".lock"
                                        << "is held by another process; going on without it";
    state_ = ReadSettingsFile(path_, &values_, &readError_);
}

bool SettingsStore::Commit(SettingsSave save) {
    QString why;
    if (state_ == SettingsFileState::Unreadable)
        why = QStringLiteral("it could not be read: ") + readError_;
    else if (state_ == SettingsFileState::Damaged && save == SettingsSave::Automatic)
        return SayKeptDamaged();
    else if (state_ == SettingsFileState::Damaged && !KeepDamagedCopy(&why))
        why = QStringLiteral("the damaged file could not be kept beside it: ") + why;
    else if (WriteSettingsFile(path_, values_, &why)) {
        state_ = SettingsFileState::Read;
        return true;
    }
    qCWarning(lcSettings).noquote() << "settings not saved to" << path_ << "(" + why + ")";
    return false;
}

bool SettingsStore::SayKeptDamaged() {
    static std::mutex mutex; // the saver's thread and the main one save
    static QString said;
    std::lock_guard lock(mutex);
    if (std::exchange(said, readError_) != readError_)
        qCWarning(lcSettings).noquote()
            << "settings not saved to" << path_ << "(it is damaged at" << readError_ + ";"
            << "it is kept as it is until settings are stored)";
    return false;
}

bool SettingsStore::KeepDamagedCopy(QString* why) {
    QByteArray bytes;
    if (!ReadWholeFile(path_, &bytes, why))
        return false;
    QString copy = path_ + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++n)
        copy = path_ + QStringLiteral(".damaged-%1").arg(n);
    if (!WritePrivateFile(copy, bytes, why))
        return false;
    qCWarning(lcSettings).noquote()
        << "the damaged settings file is kept as" << copy << "and replaced by the settings stored";
    return true;
}
