#pragma once

#include "common/filestamp.h"
#include "monitor/calls/callhistory.h"

#include <QString>
#include <mutex>

// history.txt kept up with the call log. A call's line is appended the moment the call is
// logged, so that a process killed right after a call leaves it in the file; the file is
// rewritten whole only where an append cannot leave what the log holds (the oldest line cut at
// the cap, lines edited by hand, a file not as this program writes it or changed by another),
// and that rewrite may run off the call path. A rewrite of an older copy of the log than the
// file has lines of is left out: the copy that holds them is written instead. Safe from two
// threads: appends on the call thread, rewrites on the saver.
class CallLogFile {
public:
    struct Appended {
        bool written = false;    // the line is in the file (false: *error says why)
        bool rewriteDue = false; // the file does not hold the log exactly yet
    };
    // After log.Append (which cut `dropped` of the oldest lines): its last line added to the
    // file at path; a file that is not the one last left here is rewritten whole instead.
    Appended Append(const CallLog& log, qsizetype dropped, const QString& path, QString* error);
    // The log as just loaded from path: appends go on from that file when it held the log exactly.
    void Adopt(const CallLog& log, const QString& path);
    // The whole log written to path (not synced: SyncFile), unless the file holds lines of a
    // newer copy of the log. False (and why) when it cannot be written.
    bool Rewrite(const CallLog& log, const QString& path, QString* error);

private:
    bool RewriteLocked(const CallLog& log, const QString& path, QString* error);

    std::mutex mutex_;
    QString path_;
    FileStamp stamp_;      // the file as last left here; nothing when unknown
    quint64 revision_ = 0; // the log's revision whose last line the file ends with
    bool exact_ = false;   // and it holds that revision's lines, no more
};
