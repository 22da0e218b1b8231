#pragma once

#include "common/filesaver.h"
#include "common/preparedfile.h"
#include "monitor/calls/callhistory.h"
#include "monitor/calls/calllogfile.h"
#include "monitor/store/regstore.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

// What calls leave to be written, made durable off the call path in one fixed order: the call
// files synced (their old copies removed), the next call file made ready, then the call log
// (rewritten where its appends could not keep it whole, synced), then the settings (count,
// memory of offers). A call's log line is in the file before the call is over, and synced before
// the settings of the same write, so the memory that a call was handled never reaches the disk
// before the call's log line: killed in between, the router's repetition makes the call again
// rather than never. Changes made while a write waits join it: a burst of calls is written once,
// with the latest content.
class CallWrites {
public:
    explicit CallWrites(FileSaver& saver) : saver_(saver) {}

    void CallFileWritten(const QString& path, const QString& oldCopy);
    // The next call file to make ready at path (with ready false: none, another action is
    // chosen); a burst of calls prepares once, for the latest path.
    void PrepareCallFile(const QString& path, bool ready);
    // What the next call file is written through.
    PreparedFile& NextCallFile() { return nextCallFile_; }
    // The whole log as it is now, to be written to path.
    void LogChanged(const CallLog& log, const QString& path);
    // A call logged (log.Append cut `dropped` lines): its line added to the file at path now,
    // the rest off the caller's thread. False (and why) when the line could not be written.
    bool LogAppended(const CallLog& log, qsizetype dropped, const QString& path, QString* error);
    // The log as just read from path, which appends go on from; the copies of it that a killed
    // run left beside it are removed.
    void LogLoaded(const CallLog& log, const QString& path);
    // The values as they are now (they replace what waits).
    void SettingsChanged(const QList<RegValue>& values);

private:
    struct Pending {
        QList<std::pair<QString, QString>> callFiles; // path, old copy
        std::optional<std::pair<CallLog, QString>> log;
        QString logToSync; // appended to
        std::optional<QList<RegValue>> settings;
        std::optional<std::pair<QString, bool>> prepare; // path, ready
    };
    // On the caller's thread: a write is asked for unless one waits already.
    void Request(std::unique_lock<std::mutex>& lock);
    // On the saver's thread.
    void Write();

    FileSaver& saver_;
    PreparedFile nextCallFile_; // used on the caller's thread, prepared on the saver's
    CallLogFile logFile_;       // appended on the caller's thread, rewritten on the saver's
    std::mutex mutex_;
    Pending pending_;
    bool requested_ = false;
    QString tidied_; // the call file whose leftovers were removed (on the saver's thread)
};
