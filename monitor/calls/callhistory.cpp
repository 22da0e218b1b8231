/*
 * Keeps the call log in memory and makes history rows and lookup addresses from it. Load takes a
 * file's lines and encoding, Append and Replace change memory only, and Save writes the whole log
 * back. A Load that cannot read its file bars Save until another Load succeeds or finds no file.
 */
#include "monitor/calls/callhistory.h"

#include "monitor/calls/calltexts.h"
#include "common/commatext.h"

#include <QFileInfo>

QString HistoryLine(const QDateTime& when, const QString& getNo) {
    return when.toString(QStringLiteral("yy/MM/dd HH:mm:ss,")) + getNo;
}

qsizetype AppendHistoryLine(QStringList* lines, const QString& line) {
    lines->append(line);
    // With 1000 lines and one more, over is 1 and the oldest goes; up to the cap it is 0.
    const qsizetype over = qMax<qsizetype>(0, lines->size() - kHistoryCap);
    lines->remove(0, over);
    return over;
}

QList<HistoryRow> HistoryRows(const QStringList& lines,
                              const std::function<QString(const QString&)>& nameOf) {
    QList<HistoryRow> rows;
    rows.reserve(lines.size());
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QStringList fields = SplitCommaText(*it);
        HistoryRow row;
        // The blank in the time stamp parts fields too: "24/01/31 09:05:00,117" gives date, time
        // and number.
        row.time = fields.mid(0, 2).join(u' ');
        if (fields.size() > 2) {
            row.number = fields.at(2);
            row.name = nameOf(row.number);
        }
        rows.append(row);
    }
    return rows;
}

QString LookupPageUrl() {
    return QString::fromUtf8(kLookupPageUrl);
}

QUrl LookupUrl(const QString& base, const QString& number) {
    // A "/" or "#" in the number becomes %2F or %23, so it cannot end the segment.
    return QUrl(base + QString::fromLatin1(QUrl::toPercentEncoding(number)), QUrl::StrictMode);
}

bool CallLog::Load(const QString& path, QString* error) {
    ++revision_;
    lines_.clear();
    loaded_ = true;
    unreadable_ = false;
    asWritten_ = false;
    if (!QFileInfo::exists(path))
        return true;
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, error)) {
        loaded_ = false;
        unreadable_ = true;
        return false;
    }
    TextFileContent content = DecodeTextFile(bytes);
    lines_ = std::move(content.lines);
    encoding_ = content.encoding;
    // Any byte that decoding and encoding again would change makes this false.
    asWritten_ = EncodeTextFile(lines_, encoding_) == bytes;
    return true;
}

// No cap here: lines beyond kHistoryCap stay until the next Append.
void CallLog::Replace(const QStringList& lines) {
    ++revision_;
    lines_ = lines;
}

qsizetype CallLog::Append(const QString& line) {
    ++revision_;
    return AppendHistoryLine(&lines_, line);
}

bool CallLog::Save(const QString& path, QString* error, Durability durability) const {
    if (unreadable_) {
        if (error)
            *error = QStringLiteral("it could not be read at start and is kept as it is; calls "
                                    "are logged in memory");
        return false;
    }
    return WriteTextFile(path, lines_, encoding_, error, durability);
}
