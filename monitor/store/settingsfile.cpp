#include "monitor/store/settingsfile.h"

#include "common/owntemporary.h"
#include "common/textfile.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList StagingBases() {
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm"), QDir::tempPath()};
}

// The private folder of the copies QSettings works on, removed at exit. In memory where there
// is a place for it (QSettings syncs every copy it writes: there that costs nothing), else in
// the temporary folder. Made again when it went away (a session's runtime folder is removed at
// log-out, /dev/shm may be swept).
QString StagingFolder() {
    static std::mutex mutex;
    static std::unique_ptr<QTemporaryDir> folder;
    std::lock_guard lock(mutex);
    if (folder && folder->isValid() && QFileInfo(folder->path()).isDir())
        return folder->path();
    for (const QString& base : StagingBases()) {
        if (base.isEmpty() || !QFileInfo(base).isWritable())
            continue;
        // The process id in the name tells a later start whether its maker still runs.
        folder = std::make_unique<QTemporaryDir>(
            base + QStringLiteral("/RingWatch-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
        if (folder->isValid())
            return folder->path();
    }
    return QString();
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
        } else {
            // No room for the copy: QSettings reads the file itself (its cache is then trusted);
            // the file is never taken for unreadable for want of room elsewhere.
            *values = ParseValues(path, &status);
        }
        QFile::remove(staged);
    }
    if (status == QSettings::FormatError)
        return SettingsFileState::NotSettings;
    if (status != QSettings::NoError) {
        SetError(error, QStringLiteral("it cannot be read"));
        return SettingsFileState::Unreadable;
    }
    return SettingsFileState::Read;
}

bool WriteSettingsFile(const QString& path, const SettingsValues& values, QString* error) {
    const QString staged = NewStagingPath();
    if (staged.isEmpty()) {
        SetError(error,
                 QStringLiteral("no private folder for the new copy in %1").arg(QDir::tempPath()));
        return false;
    }
    QSettings::Status status = QSettings::NoError;
    {
        QSettings copy(staged, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            copy.setValue(it.key(), it.value());
        copy.sync();
        status = copy.status();
    }
    QFile copy(staged);
    QByteArray bytes;
    if (copy.open(QIODevice::ReadOnly))
        bytes = copy.readAll();
    copy.close();
    // A copy cut short by a full temporary folder is caught here: every value must come back.
    QSettings::Status readStatus = QSettings::NoError;
    const SettingsValues back = ParseValues(staged, &readStatus);
    QFile::remove(staged);
    bool complete = status == QSettings::NoError && readStatus == QSettings::NoError &&
                    back.size() == values.size();
    for (auto it = values.cbegin(); complete && it != values.cend(); ++it)
        complete = SameValue(it.value(), back.value(it.key()));
    if (!complete) {
        SetError(error, QStringLiteral("the new copy could not be made in %1 (is it full?)")
                            .arg(QFileInfo(staged).absolutePath()));
        return false;
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        SetError(error, QStringLiteral("the folder %1 cannot be made").arg(info.absolutePath()));
        return false;
    }
    if (!WriteFileAtomically(path, bytes, error))
        return false;
    // It holds the protected passwords and the e-mail address: the user's eyes only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}
