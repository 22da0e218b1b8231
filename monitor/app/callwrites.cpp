#include "monitor/app/callwrites.h"

#include "common/logging.h"
#include "common/owntemporary.h"
#include "common/textfile.h"

#include <QFile>
#include <QFileInfo>

void CallWrites::CallFileWritten(const QString& path, const QString& oldCopy) {
    std::unique_lock lock(mutex_);
    pending_.callFiles.append({path, oldCopy});
    Request(lock);
}

void CallWrites::PrepareCallFile(const QString& path, bool ready) {
    std::unique_lock lock(mutex_);
    pending_.prepare = {path, ready};
    Request(lock);
}

void CallWrites::LogChanged(const CallLog& log, const QString& path) {
    std::unique_lock lock(mutex_);
    pending_.log.emplace(log, path);
    Request(lock);
}

bool CallWrites::LogAppended(const CallLog& log, qsizetype dropped, const QString& path,
                             QString* error) {
    const CallLogFile::Appended appended = logFile_.Append(log, dropped, path, error);
    std::unique_lock lock(mutex_);
    if (appended.rewriteDue)
        pending_.log.emplace(log, path);
    if (appended.written)
        pending_.logToSync = path;
    Request(lock);
    return appended.written;
}

void CallWrites::LogLoaded(const CallLog& log, const QString& path) {
    const QFileInfo file(path);
    for (const QString& left : RemoveStaleTemporaries(file.absolutePath(), file.fileName()))
        qCInfo(lcCall).noquote() << "removed" << left << "left unfinished by a process that ended";
    logFile_.Adopt(log, path);
}

void CallWrites::SettingsChanged(const QList<RegValue>& values) {
    std::unique_lock lock(mutex_);
    pending_.settings = values;
    Request(lock);
}

void CallWrites::Request(std::unique_lock<std::mutex>& lock) {
    // A flag already set means that a posted Write has not taken its batch yet and will find this
    // change in it.
    if (std::exchange(requested_, true))
        return;
    lock.unlock();
    saver_.Post([this] { Write(); });
}

void CallWrites::Write() {
    Pending now;
    {
        std::lock_guard lock(mutex_);
        now = std::move(pending_);
        pending_ = {};
        requested_ = false;
    }
    QStringList synced;
    for (const auto& [path, oldCopy] : now.callFiles) {
        if (!oldCopy.isEmpty())
            QFile::remove(oldCopy);
        if (synced.contains(path))
            continue; // a burst of calls: the file is synced once
        synced.append(path);
        QString error;
        if (!SyncFile(path, &error))
            qCWarning(lcCall).noquote() << "call file" << path << "not synced:" << error;
    }
    if (now.prepare) {
        const auto& [path, ready] = *now.prepare;
        if (path != tidied_) {
            // Once for each call file: the copies a killed run left beside it.
            tidied_ = path;
            const QFileInfo file(path);
            for (const QString& left : RemoveStaleTemporaries(file.absolutePath(), file.fileName()))
                qCInfo(lcCall).noquote()
                    << "removed" << left << "left unfinished by a process that ended";
        }
        if (ready)
            nextCallFile_.Prepare(path);
        else
            nextCallFile_.Clear(path);
    }
    if (now.log) {
        QString error;
        if (!logFile_.Rewrite(now.log->first, now.log->second, &error))
            qCWarning(lcCall).noquote() << "call log" << now.log->second << "not written:" << error;
        else
            now.logToSync = now.log->second;
    }
    if (!now.logToSync.isEmpty()) {
        QString error;
        if (!SyncFile(now.logToSync, &error))
            qCWarning(lcCall).noquote() << "call log" << now.logToSync << "not synced:" << error;
    }
    if (now.settings)
        RegWriteAll(*now.settings); // says itself what it could not write
}
