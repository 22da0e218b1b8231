#pragma once

#include <QString>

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
