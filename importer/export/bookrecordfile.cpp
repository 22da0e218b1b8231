/*
 * Remembers, in one JSON file for all address books, which lines each source wrote. Reading goes
 * through LoadAll, which takes in the whole file, and writing through Store, which swaps one
 * book's entry and writes the whole file back. An entry has "sources" and, between
 * SavePendingRecord and SaveBookRecord, also "pending" with the fingerprint of the book bytes it
 * was made for. LoadBookRecord picks between the two by what the book holds now, so the order must
 * be pending record, book, final record.
 */
#include "importer/export/bookrecordfile.h"

#include "common/configpaths.h"
#include "common/textfile.h"
#include "importer/export/summary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A relative and an absolute spelling of a path share one entry; links are not resolved, so a book
// reached through a link has an entry of its own.
QString Key(const QString& bookPath) {
    return QFileInfo(bookPath).absoluteFilePath();
}

// The time is written as UTC in whole seconds, so FromJson reads the same moment back whatever the
// local time zone; fractions of a second are lost.
QJsonObject ToJson(const SourceLines& source) {
    return {{QStringLiteral("id"), source.id},
            {QStringLiteral("name"), source.name},
            {QStringLiteral("at"), source.at.toUTC().toString(Qt::ISODate)},
            {QStringLiteral("lines"), QJsonArray::fromStringList(source.lines)},
            {QStringLiteral("origin"), source.origin}};
}

SourceLines FromJson(const QJsonObject& json) {
    SourceLines source{
        json.value(QStringLiteral("id")).toString(),
        json.value(QStringLiteral("name")).toString(),
        {},
        QDateTime::fromString(json.value(QStringLiteral("at")).toString(), Qt::ISODate),
        json.value(QStringLiteral("origin")).toObject()};
    for (const QJsonValue& line : json.value(QStringLiteral("lines")).toArray())
        source.lines.append(line.toString());
    return source;
}

// The whole file: an object of books; an absent file is an empty one.
bool LoadAll(QJsonObject* books, QString* error) {
    const QString path = BookRecordFilePath();
    // *books is left as it came, so callers pass in an empty object.
    if (!QFileInfo::exists(path))
        return true;
    QByteArray bytes;
    QString why;
    if (!ReadWholeFile(path, &bytes, &why)) {
        *error = QStringLiteral("取り込み元の記録 %1 を読めません (%2)。").arg(path, why);
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // Failing here also keeps Store from replacing the file, and with it the other books' records,
    // by one that holds a single book.
    if (!document.isObject()) {
        *error = QStringLiteral("取り込み元の記録 %1 が壊れています (%2)。"
                                "このファイルを消すと、アドレス帳のいまの行はすべて手で"
                                "書いた行として残ります。")
                     .arg(path, parse.errorString());
        return false;
    }
    *books = document.object().value(QStringLiteral("books")).toObject();
    return true;
}

QJsonArray ToJson(const BookRecord& record) {
    QJsonArray sources;
    for (const SourceLines& source : record.sources)
        sources.append(ToJson(source));
    return sources;
}

QString Fingerprint(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Puts the book's entry in place of its old one, keeping the other books'.
bool Store(const QString& bookPath, const QJsonObject& book, QString* error) {
    QJsonObject books;
    if (!LoadAll(&books, error))
        return false;
    // The entry is replaced whole: SaveBookRecord passes no "pending", so storing the final record
    // also clears the pending one.
    books.insert(Key(bookPath), book);
    const QString path = BookRecordFilePath();
    QString why;
    // When mkpath fails, WritePrivateFile is not called and why stays empty; the message then says
    // that the folder could not be made.
    if (!QDir().mkpath(QFileInfo(path).path()) ||
        !WritePrivateFile(
            path, QJsonDocument(QJsonObject{{QStringLiteral("books"), books}}).toJson(), &why)) {
        *error = QStringLiteral("取り込み元の記録 %1 を書けませんでした (%2)。")
                     .arg(path, why.isEmpty() ? QStringLiteral("フォルダを作れません") : why);
        return false;
    }
    return true;
}

} // namespace

QString BookRecordFilePath() {
    return MakerConfigFile(QStringLiteral("PhonebookPull.sources.json"));
}

bool LoadBookRecord(const QString& bookPath, BookRecord* record, QString* error) {
    QJsonObject books;
    if (!LoadAll(&books, error))
        return false;
    const QJsonObject book = books.value(Key(bookPath)).toObject();
    QJsonArray sources = book.value(QStringLiteral("sources")).toArray();
    // A stop before the book was written leaves its old bytes, the fingerprints differ and
    // "sources" holds; a stop after it leaves the new bytes, they match and "pending" holds. The
    // raw bytes are compared, so a later edit of the book also makes them differ.
    if (book.contains(QStringLiteral("pending"))) {
        QByteArray bytes;
        ReadWholeFile(bookPath, &bytes);
        if (Fingerprint(bytes) == book.value(QStringLiteral("pendingFile")).toString())
            sources = book.value(QStringLiteral("pending")).toArray();
    }
    record->sources.clear();
    for (const QJsonValue& source : sources)
        record->sources.append(FromJson(source.toObject()));
    return true;
}

bool SaveBookRecord(const QString& bookPath, const BookRecord& record, QString* error) {
    return Store(bookPath, QJsonObject{{QStringLiteral("sources"), ToJson(record)}}, error);
}

// Must run while the book still has its old bytes: LoadBookRecord settles an earlier pending
// record against them, and the outcome is stored as "sources", the state to fall back on if the
// book is not written after all.
bool SavePendingRecord(const QString& bookPath, const BookRecord& record,
                       const QByteArray& bookBytes, QString* error) {
    BookRecord now;
    if (!LoadBookRecord(bookPath, &now, error))
        return false;
    return Store(bookPath,
                 QJsonObject{{QStringLiteral("sources"), ToJson(now)},
                             {QStringLiteral("pending"), ToJson(record)},
                             {QStringLiteral("pendingFile"), Fingerprint(bookBytes)}},
                 error);
}

// Without a book file content.lines stays empty, and ContentsOf then gives each remembered source
// 0 lines.
QString BookContentsText(const QString& bookPath) {
    TextFileContent content;
    QString error;
    BookRecord record;
    if (QFileInfo::exists(bookPath) && !ReadTextFile(bookPath, &content, &error))
        return error;
    if (!LoadBookRecord(bookPath, &record, &error))
        return error;
    return ContentsText(ContentsOf(content.lines, record));
}
