#pragma once

#include "common/textfile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The call log: one "yy/mm/dd hh:mm:ss,<number>" line a call, oldest first, at most 1000 lines
// kept when a call is added.
inline constexpr int kHistoryCap = 1000;

QString HistoryLine(const QDateTime& when, const QString& getNo);

// Adds the line and keeps the newest kHistoryCap lines (a log made longer by hand or by an
// older release is cut too, once); returns how many of the oldest went.
qsizetype AppendHistoryLine(QStringList* lines, const QString& line);

// One row of the history window.
struct HistoryRow {
    QString time; // date and time
    QString number;
    QString name; // from the address book; empty when unknown
};

// Rows newest first. A line edited by hand into fewer fields shows what it has.
QList<HistoryRow> HistoryRows(const QStringList& lines,
                              const std::function<QString(const QString&)>& nameOf);

// The outside phone-number lookup page (ends with "/phone/").
QString LookupPageUrl();

// The page for one number: the number appended as one path segment, percent-encoded.
QUrl LookupUrl(const QString& base, const QString& number);

// The call log while the program runs: its lines, oldest first, and the encoding its file was
// read in, so that history.txt is rewritten as it came.
class CallLog {
public:
    const QStringList& Lines() const { return lines_; }
    TextEncoding Encoding() const { return encoding_; }

    // The file's lines and encoding; a file that does not exist leaves the log empty. False
    // (and why) when it exists but cannot be read whole: the log then starts empty, and Save
    // never writes over that file (what it held would be lost).
    bool Load(const QString& path, QString* error = nullptr);
    // Loaded (or found missing), so that writing the log keeps what the file held.
    bool Loaded() const { return loaded_; }
    // Found but not readable whole at the last Load.
    bool Unreadable() const { return unreadable_; }
    // The file read at the last Load held exactly what Save writes (lines can be appended to it).
    bool AsWritten() const { return asWritten_; }
    // Counts every change (load, append, replace): which of two copies of the log is newer.
    quint64 Revision() const { return revision_; }
    // Replaces the lines (edited by hand); the encoding stays.
    void Replace(const QStringList& lines);
    // AppendHistory's rule: the call's line, and the oldest cut to keep the newest
    // kHistoryCap. Returns how many went.
    qsizetype Append(const QString& line);
    // The whole log, in its encoding; refused after a failed Load.
    bool Save(const QString& path, QString* error,
              Durability durability = Durability::Synced) const;

private:
    bool loaded_ = false;
    bool unreadable_ = false;
    bool asWritten_ = false;
    quint64 revision_ = 0;
    QStringList lines_;
    TextEncoding encoding_ = TextEncoding::Utf8;
};
