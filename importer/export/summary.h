#pragma once

#include <QString>

struct BookContents;
struct BookMerge;

// What the user is told about an output file, in Japanese: every text of the export.

// What a contacts export wrote and what it left out.
struct ContactExportSummary {
    int contacts = 0;   // contacts with at least one line written
    int numbers = 0;    // lines written
    int noName = 0;     // contacts left out: no name
    int noNumber = 0;   // contacts left out: a name but no usable number
    int duplicates = 0; // lines left out: the same number with the same name again

    // "…に N 件の連絡先、M 件の番号を書き込みました。" and, on a line of its own, LeftOut().
    QString Text(const QString& fileName) const;
    // "除いたもの: …。", or nothing when nothing was left out.
    QString LeftOut() const;
};

// The provider's feed: "<file> に N 件書き込みました。"
QString FeedWrittenText(const QString& fileName, int count);

// A book without any phone number: the file was not replaced, and what was left out.
QString EmptyBookText(const QString& fileName, const ContactExportSummary& summary);

// Where the replaced file was kept, on a line of its own.
QString BackupNote(const QString& backupName);

// What an import did to the other lines of the address book, each on a line of its own: what
// changed since the source's last import, the lines left as they were, the numbers a
// hand-written line kept, the numbers taken over from another source. Nothing for a first
// import into a new file.
QString MergeText(const BookMerge& merge, const QString& sourceName, bool replaceAll);

// "家族 39 件、仕事 280 件、手書き 12 件", or that the address book is empty.
QString ContentsText(const BookContents& contents);
