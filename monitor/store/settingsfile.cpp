#include "monitor/store/settingsfile.h"

#include "common/owntemporary.h"
#include "common/textfile.h"
#include "monitor/store/settingslines.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

QStringList StagingBases() {
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm"), QDir::tempPath()};
}

// The private folder of the copies QSettings works on, removed at exit. In memory where there
// is a place for it (QSettings syncs every copy it writes: there that costs nothing), else in
// the temporary folder. Made again when it went away (a session's runtime folder is removed at
// log-out, /dev/shm may be swept); a place found full is passed over from then on.
class Staging {
public:
    QString Folder() {
        std::lock_guard lock(mutex_);
        if (folder_ && folder_->isValid() && QFileInfo(folder_->path()).isDir())
            return folder_->path();
        const QStringList bases = StagingBases();
        // Every place was full once: each is tried again (one may have room by now).
        if (std::all_of(bases.begin(), bases.end(),
                        [&](const QString& b) { return b.isEmpty() || full_.contains(b); }))
            full_.clear();
        for (const QString& base : bases) {
            if (base.isEmpty() || full_.contains(base) || !QFileInfo(base).isWritable())
                continue;
            // The process id in the name tells a later start whether its maker still runs.
            folder_ = std::make_unique<QTemporaryDir>(
                base +
                QStringLiteral("/RingWatch-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
            if (folder_->isValid()) {
                base_ = base;
                return folder_->path();
            }
        }
        return QString();
    }

    // The copies could not be written in this folder: the next are made in the next place.
    void PassOver(const QString& folder) {
        std::lock_guard lock(mutex_);
        if (!folder_ || folder_->path() != folder)
            return;
        full_.append(base_);
        // Kept until the end: another thread may still be reading a copy in it.
        passedOver_.push_back(std::move(folder_));
    }

private:
    std::mutex mutex_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::vector<std::unique_ptr<QTemporaryDir>> passedOver_;
    QString base_;
    QStringList full_;
};

Staging& TheStaging() {
    static Staging staging;
    return staging;
}

QString StagingFolder() {
    return TheStaging().Folder();
}

// A name of its own for every copy, so that QSettings never answers from what it parsed before.
QString NewStagingPath() {
    static std::atomic<quint64> counter{0};
    const QString folder = StagingFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/copy-%1.conf").arg(++counter);
}

SettingsValues ParseValues(const QString& stagedPath, QSettings::Status* status) {
    QSettings staged(stagedPath, QSettings::IniFormat);
    SettingsValues values;
    for (const QString& key : staged.allKeys())
        values.insert(key, staged.value(key));
    *status = staged.status();
    return values;
}

// The value as the INI text holds it: integers and flags come back as text.
bool SameValue(const QVariant& written, const QVariant& read) {
    if (written.typeId() == QMetaType::QByteArray || read.typeId() == QMetaType::QByteArray)
        return written.typeId() == read.typeId() && written.toByteArray() == read.toByteArray();
    return written.toString() == read.toString();
}

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

QStringList RemoveStaleStagingFolders() {
    static const QRegularExpression own(QStringLiteral("^RingWatch-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    QStringList removed;
    for (const QString& base : StagingBases()) {
        if (base.isEmpty())
            continue;
        const QDir dir(base);
        for (const QString& name :
             dir.entryList({QStringLiteral("RingWatch-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QRegularExpressionMatch match = own.match(name);
            const QString path = dir.filePath(name);
            struct stat info {};
            if (!match.hasMatch() || !ProcessEnded(match.captured(1).toLongLong()) ||
                ::lstat(QFile::encodeName(path).constData(), &info) != 0 ||
                !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
                continue;
            if (QDir(path).removeRecursively())
                removed.append(path);
        }
    }
    return removed;
}

SettingsFileState ReadSettingsFile(const QString& path, SettingsValues* values, QString* error) {
    values->clear();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return SettingsFileState::Missing;
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, error))
        return SettingsFileState::Unreadable;
    const QList<SettingsLineFault> faults = FindSettingsLineFaults(bytes);
    if (!faults.isEmpty())
        bytes = WithoutFaultyLines(bytes, faults);
    const QString staged = NewStagingPath();
    QSettings::Status status = QSettings::NoError;
    if (staged.isEmpty()) {
        // No private folder: QSettings reads the file itself (its cache is then trusted).
        *values = ParseValues(path, &status);
    } else {
        QFile copy(staged);
        if (copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size() && copy.flush()) {
            copy.close();
            *values = ParseValues(staged, &status);
            // Swept away meanwhile (QSettings reads a missing file as an empty one): read again.
            if (!copy.exists())
                *values = ParseValues(path, &status);
        } else {
            // No room for the copy: QSettings reads the file itself (its cache is then trusted);
            // the file is never taken for unreadable for want of room elsewhere.
            *values = ParseValues(path, &status);
        }
        QFile::remove(staged);
    }
    if (!faults.isEmpty()) {
        SetError(error, FaultText(faults));
        return SettingsFileState::Damaged;
    }
    if (status == QSettings::FormatError) {
        SetError(error, QStringLiteral("a line Qt cannot read"));
        return SettingsFileState::Damaged;
    }
    if (status != QSettings::NoError) {
        SetError(error, QStringLiteral("it cannot be read"));
        return SettingsFileState::Unreadable;
    }
    return SettingsFileState::Read;
}

namespace {

// Why a copy could not be written in a folder, as far as the folder tells.
bool IsFull(const QString& folder) {
    struct statvfs room {};
    return ::statvfs(QFile::encodeName(folder).constData(), &room) == 0 && room.f_bavail == 0;
}

enum class Formatted { Done, FolderFailed, ValueChanged };

// The values formatted by QSettings in a private copy and read back: every value must come back
// as written (a copy cut short by a full folder is caught here).
Formatted Format(const QString& staged, const SettingsValues& values, QByteArray* bytes,
                 QString* why) {
    QSettings::Status status = QSettings::NoError;
    {
        QSettings copy(staged, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            copy.setValue(it.key(), it.value());
        copy.sync();
        status = copy.status();
    }
    QFile copy(staged);
    if (copy.open(QIODevice::ReadOnly))
        *bytes = copy.readAll();
    copy.close();
    QSettings::Status readStatus = QSettings::NoError;
    const SettingsValues back = ParseValues(staged, &readStatus);
    QFile::remove(staged);
    const QString folder = QFileInfo(staged).absolutePath();
    if (status != QSettings::NoError || readStatus != QSettings::NoError) {
        *why =
            (IsFull(folder) ? QStringLiteral("%1 is full") : QStringLiteral("%1 cannot be written"))
                .arg(folder);
        return Formatted::FolderFailed;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!back.contains(it.key()) || !SameValue(it.value(), back.value(it.key()))) {
            // Cut short by a full place, or a value QSettings does not write as it was given.
            if (IsFull(folder)) {
                *why = QStringLiteral("%1 is full").arg(folder);
                return Formatted::FolderFailed;
            }
            *why = QStringLiteral("the value \"%1\" does not read back as written").arg(it.key());
            return Formatted::ValueChanged;
        }
    return Formatted::Done;
}

} // namespace

bool WriteSettingsFile(const QString& path, const SettingsValues& values, QString* error) {
    QByteArray bytes;
    QStringList failed;
    bool formatted = false;
    // One attempt in each place at most.
    for (int attempt = 0; !formatted && attempt <= StagingBases().size(); ++attempt) {
        const QString staged = NewStagingPath();
        if (staged.isEmpty())
            break;
        QString why;
        switch (Format(staged, values, &bytes, &why)) {
        case Formatted::Done:
            formatted = true;
            break;
        case Formatted::ValueChanged:
            SetError(error, why);
            return false;
        case Formatted::FolderFailed:
            // A full place (/dev/shm filled by someone else): the next one has room, most likely.
            failed.append(why);
            TheStaging().PassOver(QFileInfo(staged).absolutePath());
            break;
        }
    }
    if (!formatted) {
        SetError(
            error,
            failed.isEmpty()
                ? QStringLiteral("no private folder for the new copy in %1").arg(QDir::tempPath())
                : QStringLiteral("the new copy could not be made: ") +
                      failed.join(QStringLiteral(", ")));
        return false;
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        SetError(error, QStringLiteral("the folder %1 cannot be made").arg(info.absolutePath()));
        return false;
    }
    // It holds the protected passwords and the e-mail address: the user's eyes only.
    return WritePrivateFile(path, bytes, error);
}
