#pragma once

#include "importer/export/bookmerge.h"

#include <QString>

// PhonebookPull.sources.json beside PhonebookPull.conf: for every address book (by its
// absolute path) the lines each source wrote last, so that the next import of a source
// replaces only its own. Private (0600): it holds names and numbers.
QString BookRecordFilePath();

// The book's record; empty when nothing was remembered for it (or no file yet). A record
// stored as pending is the book's when the file holds exactly the bytes it was stored for (the
// write it announced went through), else the one before it is. False (and why) when the file
// is there but cannot be read whole: the book's lines cannot be told apart.
bool LoadBookRecord(const QString& bookPath, BookRecord* record, QString* error);

// Stores the book's record, keeping the other books'. False (and why) when it cannot.
bool SaveBookRecord(const QString& bookPath, const BookRecord& record, QString* error);

// Stores the record the book will have once it holds these bytes, before they are written: a
// kill between the two writes leaves a file and a record that still agree.
bool SavePendingRecord(const QString& bookPath, const BookRecord& record,
                       const QByteArray& bookBytes, QString* error);

// What the address book file holds by source, for the window: ContentsText of the file and
// its record, or why it cannot be said.
QString BookContentsText(const QString& bookPath);
