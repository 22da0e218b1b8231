#pragma once

#include "monitor/store/settingsfile.h"

#include <QLockFile>
#include <QString>
#include <QVariant>

// Who asks for a write: the program on its own (defaults, counts), or the user storing settings.
enum class SettingsSave { Automatic, ByUser };

// One use of the settings file: read under its lock, changed in memory, written back whole.
// The lock keeps two processes from losing each other's changes; a lock that stays taken (a hung
// process) delays a save by a few seconds, never stops it.
class SettingsStore {
public:
    explicit SettingsStore(const QString& path);

    SettingsFileState State() const { return state_; }
    const QString& ReadError() const { return readError_; }
    const QString& FileName() const { return path_; }
    bool contains(const QString& name) const { return values_.contains(name); }
    QVariant value(const QString& name) const { return values_.value(name); }
    void setValue(const QString& name, const QVariant& value) { values_.insert(name, value); }
    void clear() { values_.clear(); }

    // A damaged file is written over only when the user stores settings, and kept beside it
    // then; the program's own saves (defaults, counts) leave it as it is. False when not
    // written (said).
    bool Commit(SettingsSave save = SettingsSave::Automatic);

private:
    // Said once for each damage: the count of every call would say it again.
    bool SayKeptDamaged();
    bool KeepDamagedCopy(QString* why);

    static constexpr int kLockWaitMs = 3000;
    QString path_;
    QLockFile lock_;
    SettingsValues values_;
    SettingsFileState state_ = SettingsFileState::Missing;
    QString readError_;
};
