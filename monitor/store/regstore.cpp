/*
 * Reads and writes named settings in one file through store objects opened afresh in the routines,
 * so no settings are cached between calls. Plain reads put a missing value into the file first and
 * then check its type; a value of the wrong type gives the default and stays as stored. Passwords
 * go another way: ProtectedValue turns clear text into a protected blob or one of two markers,
 * RegWriteAll acts on the markers, and RegReadProtected opens the blob. The two sides depend on
 * each other: a password that does not open reads as empty, and saving that empty text leaves the
 * stored one alone.
 */
#include "monitor/store/regstore.h"

#include "common/owntemporary.h"

#include "common/configpaths.h"
#include "common/logging.h"
#include "common/protect.h"
#include "common/textfile.h"
#include "monitor/store/settingsfile.h"
#include "monitor/store/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// A value cut inside "@ByteArray(" (a damaged file) is no longer read as a byte array: it
// still looks protected, and must never pass for a clear-text password.
bool LooksProtected(const QVariant& value) {
    return value.typeId() == QMetaType::QByteArray ||
           (value.typeId() == QMetaType::QString &&
            value.toString().startsWith(QLatin1String("@ByteArray(")));
}

// A stored protected value that does not open with the key there is now.
bool StoredValueDoesNotOpen(const QVariant& value) {
    // Text that begins like a byte array counts as not opening without the key being tried; a
    // missing value or ordinary text gives false.
    return LooksProtected(value) &&
           (value.typeId() != QMetaType::QByteArray || !UnprotectText(value.toByteArray()));
}

// Works out the reason after the fact from the state of the key file, so it is called only once
// opening has failed.
QString WhyItDoesNotOpen() {
    const QFileInfo key(ProtectionKeyPath());
    if (!key.exists())
        return QStringLiteral("the key file %1 is missing").arg(key.filePath());
    if (!key.isFile())
        return QStringLiteral("the key file %1 is not a file").arg(key.filePath());
    return QStringLiteral("it does not open with the key %1").arg(key.filePath());
}

void ReportWrongType(const QString& name, const char* expected) {
    qCWarning(lcSettings).noquote()
        << QStringLiteral("value \"%1\" in %2 is not %3; its default is used until the next save")
               .arg(name, SettingsFilePath(), QLatin1String(expected));
}

// The stored value, after writing the default when it is missing.
QVariant ReadOrCreate(const QString& name, const QVariant& defaultValue) {
    // One store object serves the check, the write and the final read, so the value returned comes
    // from the same state that was checked.
    SettingsStore store(SettingsFilePath());
    // An unreadable or damaged file is never written over (said once by CheckSettingsFile).
    if (!store.contains(name) && store.State() != SettingsFileState::Unreadable &&
        store.State() != SettingsFileState::Damaged) {
        store.setValue(name, defaultValue);
        store.Commit();
    }
    return store.value(name);
}

// Accepts text as well as integers because an INI file gives numbers back as text. " 12 " gives
// 12; "12a", empty text and 3000000000 (beyond 32 bits) give nothing, which the callers report as
// a wrong type.
std::optional<qint32> ToInteger(const QVariant& value) {
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int)
        return std::nullopt;
    bool ok = false;
    const qint32 number = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(number) : std::nullopt;
}

} // namespace

QString SettingsFilePath() {
    return MakerConfigFile(QStringLiteral("RingWatch.conf"));
}

QString RegReadString(const QString& name, const QString& defaultText) {
    const QVariant value = ReadOrCreate(name, defaultText);
    if (value.typeId() != QMetaType::QString) {
        ReportWrongType(name, "a text");
        return defaultText;
    }
    return value.toString();
}

qint32 RegReadInteger(const QString& name, qint32 defaultNumber) {
    const std::optional<qint32> number = ToInteger(ReadOrCreate(name, defaultNumber));
    if (!number) {
        ReportWrongType(name, "an integer");
        return defaultNumber;
    }
    return *number;
}

bool RegReadBool(const QString& name, bool defaultFlag) {
    // The default passes through the same 0 or 1 form as a stored flag. Any other integer, such as
    // 2, reads as true, while the word "true" is no integer and gives the default.
    const std::optional<qint32> number = ToInteger(ReadOrCreate(name, defaultFlag ? 1 : 0));
    if (!number) {
        ReportWrongType(name, "a flag (0 or 1)");
        return defaultFlag;
    }
    return *number != 0;
}

QString RegReadProtected(const QString& name, const QString& defaultText) {
    QVariant value;
    {
        // This store ends with the block, before RegWriteProtected opens others on the same file;
        // kept alive, it would overlap with them.
        SettingsStore store(SettingsFilePath());
        value = store.value(name);
    }
    if (!value.isValid()) {
        RegWriteProtected(name, defaultText);
        // Read back through a new store, since the write went through another one. The value is
        // still missing when ProtectedValue found no usable key and RegWriteAll left it out.
        SettingsStore store(SettingsFilePath());
        value = store.value(name);
        if (!value.isValid())
            return defaultText; // no usable key: nothing is stored in the clear
    }
    if (value.typeId() == QMetaType::QString && !LooksProtected(value))
        return value.toString(); // clear text from an earlier release; protected at next save
    // Neither text nor a byte array is left here, for example a list.
    if (!LooksProtected(value)) {
        ReportWrongType(name, "a protected text");
        return defaultText;
    }
    if (value.typeId() == QMetaType::QByteArray)
        if (std::optional<QString> text = UnprotectText(value.toByteArray()))
            return *text;
    qCWarning(lcSettings).noquote()
        << QStringLiteral("value \"%1\" cannot be opened (%2); it reads as empty and is kept "
                          "until a new one is entered")
               .arg(name, value.typeId() == QMetaType::QByteArray
                              ? WhyItDoesNotOpen()
                              : QStringLiteral("it is damaged"));
    // Empty rather than the default: if this result is saved again, ProtectedValue sees empty text
    // over a value that does not open and keeps the stored one. A default returned here would be
    // protected and written over it.
    return QString();
}

QStringList ProtectClearTexts(const QStringList& names) {
    SettingsStore store(SettingsFilePath());
    // A missing, damaged or unreadable file is left as it is; only one read whole is rewritten
    // here.
    if (store.State() != SettingsFileState::Read)
        return {};
    QStringList protectedNames;
    for (const QString& name : names) {
        const QVariant value = store.value(name);
        // Passes over missing values, byte arrays, damaged protected text and empty text, so a
        // second run finds nothing more to do for names already protected.
        if (value.typeId() != QMetaType::QString || LooksProtected(value) ||
            value.toString().isEmpty())
            continue;
        const std::optional<QByteArray> blob = ProtectText(value.toString());
        if (!blob) {
            qCWarning(lcSettings).noquote()
                << QStringLiteral("value \"%1\" stays in clear text: no usable key in %2")
                       .arg(name, ProtectionKeyPath());
            continue;
        }
        store.setValue(name, *blob);
        protectedNames.append(name);
    }
    // With no value changed the file is not written at all. After a failed commit no name is
    // given, because the file did not receive the blobs.
    if (protectedNames.isEmpty() || !store.Commit())
        return {};
    return protectedNames;
}

bool RegWriteString(const QString& name, const QString& text) {
    SettingsStore store(SettingsFilePath());
    store.setValue(name, text);
    return store.Commit();
}

bool RegWriteInteger(const QString& name, qint32 number) {
    SettingsStore store(SettingsFilePath());
    store.setValue(name, number);
    return store.Commit();
}

bool RegWriteBool(const QString& name, bool flag) {
    return RegWriteInteger(name, flag ? 1 : 0);
}

namespace {
// Marks a protected value whose protection failed: left out of the batch.
const QVariant kUnprotectable = QVariant::fromValue(QStringList{QStringLiteral("\x01")});
// Marks a protected value kept as it is stored: left out of the batch, which is complete.
const QVariant kKeepStored = QVariant::fromValue(QStringList{QStringLiteral("\x02")});
} // namespace

RegValue ProtectedValue(const QString& name, const QString& text) {
    // Nothing entered in place of a stored value that does not open (a lost key, a damaged
    // file): it stays, so that the right key can still open it.
    if (text.isEmpty() && StoredValueDoesNotOpen(SettingsStore(SettingsFilePath()).value(name)))
        return {name, kKeepStored};
    // Empty text gets here when the stored value is missing or does open, so a readable password
    // can still be cleared.
    const std::optional<QByteArray> blob = ProtectText(text);
    if (!blob) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("value \"%1\" not saved: no usable key in %2")
                   .arg(name, ProtectionKeyPath());
        return {name, kUnprotectable};
    }
    return {name, *blob};
}

bool RegWriteAll(const QList<RegValue>& values, SettingsSave save) {
    SettingsStore store(SettingsFilePath());
    bool complete = true;
    for (const RegValue& v : values) {
        // Both markers are string lists, so no text, number, flag or byte array can equal them.
        // This one makes the result false, while the other values are still written.
        if (v.value == kUnprotectable) {
            complete = false;
            continue;
        }
        if (v.value == kKeepStored)
            continue;
        // Flags become 1 or 0 because RegReadBool reads them back through ToInteger, which refuses
        // "true" and "false".
        store.setValue(v.name, v.value.typeId() == QMetaType::Bool
                                   ? QVariant(v.value.toBool() ? 1 : 0)
                                   : v.value);
    }
    // Commit must stand first: with the operands swapped, one password without a key would keep
    // the whole batch from being written.
    return store.Commit(save) && complete;
}

bool RegWriteProtected(const QString& name, const QString& text) {
    return RegWriteAll({ProtectedValue(name, text)});
}

bool RegDeleteAll() {
    SettingsStore store(SettingsFilePath()); // under the lock
    const QString path = store.FileName();
    // A file that does not exist counts as deleted, so a second call succeeds too.
    if (!QFile::exists(path) || QFile::remove(path))
        return true;
    qCWarning(lcSettings).noquote() << "settings not deleted:" << path << "cannot be removed";
    return false;
}

void CheckSettingsFile() {
    SettingsStore store(SettingsFilePath());
    if (store.State() == SettingsFileState::Damaged)
        qCWarning(lcSettings).noquote()
            << "the settings file" << store.FileName() << "is not in the settings format at"
            << store.ReadError() + ": what could be read is used, the defaults for the rest, and "
                                   "the file is kept as it is until settings are stored";
    else if (store.State() == SettingsFileState::Unreadable)
        qCWarning(lcSettings).noquote()
            << "the settings file" << store.FileName()
            << "cannot be read (" + store.ReadError() +
                   "); the defaults are used and nothing is saved over it";
}

void RemoveSettingsLeftovers() {
    const QFileInfo settings(SettingsFilePath());
    const QString lockPath = settings.filePath() + QStringLiteral(".lock");
    if (QFileInfo::exists(lockPath)) {
        QLockFile lock(lockPath);
        qint64 pid = 0;
        QString host, application;
        // A lock file without readable owner details, such as an empty one, is removed as well;
        // one whose process still runs stays.
        if (!lock.getLockInfo(&pid, &host, &application) || ProcessEnded(pid)) {
            if (QFile::remove(lockPath))
                qCInfo(lcSettings).noquote()
                    << "removed the lock" << lockPath << "left by a process that ended";
        }
    }
    // Only copies under this program's own names: a file of the user's beside the settings
    // (RingWatch.conf.backup) is never taken for one.
    for (const QString& path : RemoveStaleTemporaries(settings.absolutePath(), settings.fileName()))
        qCInfo(lcSettings).noquote()
            << "removed" << path << "left unfinished by a process that ended";
    for (const QString& path : RemoveStaleStagingFolders())
        qCInfo(lcSettings).noquote()
            << "removed the private folder" << path << "left by a process that ended";
}
