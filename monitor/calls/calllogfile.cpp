#include "monitor/calls/calllogfile.h"

#include "common/textfile.h"

CallLogFile::Appended CallLogFile::Append(const CallLog& log, qsizetype dropped,
                                          const QString& path, QString* error) {
    std::lock_guard lock(mutex_);
    const bool same = path_ == path;
    const bool follows = same && exact_ && revision_ + 1 == log.Revision() && dropped == 0;
    const QByteArray line = EncodeTextLines({log.Lines().last()}, log.Encoding());
    const QByteArray mark = ByteOrderMark(log.Encoding());
    FileStamp after;
    if (AppendToFile(path, line, same ? stamp_ : FileStamp{}, mark, &after, nullptr)) {
        // A file that was empty holds the log exactly when the log is this line alone.
        const bool made = after.size == mark.size() + line.size();
        path_ = path;
        stamp_ = after;
        revision_ = log.Revision();
        exact_ = made ? log.Lines().size() == 1 : follows;
        return {true, !exact_};
    }
    // Another file than the one left here (or none could be appended to): the whole log now,
    // so that this call is in the file whatever comes next.
    if (RewriteLocked(log, path, error))
        return {true, false};
    exact_ = false;
    return {false, true};
}

void CallLogFile::Adopt(const CallLog& log, const QString& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
    stamp_ = log.AsWritten() ? StampFile(path) : FileStamp{};
    revision_ = log.Revision();
    exact_ = stamp_.exists;
}

bool CallLogFile::Rewrite(const CallLog& log, const QString& path, QString* error) {
    std::lock_guard lock(mutex_);
    if (path_ == path && revision_ > log.Revision())
        return true; // the file has a newer call's line; the newer log's rewrite follows
    return RewriteLocked(log, path, error);
}

bool CallLogFile::RewriteLocked(const CallLog& log, const QString& path, QString* error) {
    if (!log.Save(path, error, Durability::Later)) {
        exact_ = exact_ && path_ == path; // what was there stays
        return false;
    }
    path_ = path;
    stamp_ = StampFile(path);
    revision_ = log.Revision();
    exact_ = true;
    return true;
}
