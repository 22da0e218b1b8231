#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The lines of address.lst that one source (a vCard file, a CardDAV book, an account) wrote
// at its last import, exactly as written, so that its next import finds and replaces them.
struct SourceLines {
    QString id;   // "vcard:<file>", "carddav:<book address>", "google:…"
    QString name; // how the window names it: the file, the book, the account
    QStringList lines;
    QDateTime at; // when it was last imported (UTC)
    // How to read the source again without the window (its secret protected); kept as given.
    QJsonObject origin;
};

// Every source of one address book, the one imported longest ago first.
struct BookRecord {
    QList<SourceLines> sources;

    const SourceLines* Find(const QString& id) const;
    bool operator==(const BookRecord&) const = default;
};

// What an import of one source does to the address book.
struct BookMerge {
    QStringList lines;    // the whole new file
    BookRecord record;    // what each source owns once the file is written
    bool known = false;   // the source had been imported into this book before
    int added = 0;        // lines of this source not in the file before
    int removed = 0;      // lines of this source's last import that are gone (replaceAll: every
                          // line the file held)
    int kept = 0;         // other lines left as they were (by hand, other sources)
    int handMadeWins = 0; // lines of this import left out: a hand-written line has the number
    int takenOver = 0;    // lines of other sources replaced: this import names the same number
};

// The number of an address.lst line ("number,name" by the comma-text rule); empty for a line
// RingWatch does not read as an entry.
QString AddressLineNumber(const QString& line);

// Merges the source's new lines into the file's lines: the source's old lines are replaced
// (the new ones take the place of the first old one, or go to the end), every other line
// stays where it is. A hand-written line wins over the import for its number; a line of
// another source gives way to the import (the last import wins). A hand-written line equal to
// one of the import's becomes the source's own. replaceAll: the old behaviour, the file is
// the import alone.
BookMerge MergeIntoBook(const QStringList& existing, const BookRecord& record,
                        const SourceLines& source, bool replaceAll = false);

// What the address book holds by source: each remembered source's lines now in the file (in
// the record's order) and the entries no source claims (written by hand).
struct BookContents {
    QList<QPair<QString, int>> sources; // name, lines
    int handMade = 0;
};
BookContents ContentsOf(const QStringList& existing, const BookRecord& record);
