#pragma once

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

// Adds the line; when the log holds exactly the cap, its oldest line goes first. (A log made
// longer by hand is not trimmed.)
void AppendHistoryLine(QStringList* lines, const QString& line);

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
