#pragma once

#include "common/textfile.h"
#include "importer/export/summary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// A file's whole content: the lines of a list (UTF-8, CR LF after every line, 0 bytes without
// lines) or the bytes of an XML file.
using OutputBody = std::variant<QStringList, QByteArray>;

// Replaces the file whole with the body; false (and why) when it cannot be written.
bool WriteBody(const QString& fileName, const OutputBody& body, QString* error);

// Where an address book's lines came from, so that its next import replaces only those.
struct BookSource {
    QString id;         // stable for the same file, book or account
    QString name;       // as the user knows it
    QJsonObject origin; // how to read it again (see SourceLines)
};

// One output file as an import made it, ready before any file is touched.
struct Output {
    QString fileName;
    OutputBody body;
    // A book of contacts: what it holds and what was left out.
    std::optional<ContactExportSummary> book;
    // Else the provider's feed, written as it came (an empty one too): its entries or lines.
    int feedCount = 0;
    // The address book: the lines go in beside the other sources' and the hand-written ones
    // (replaceAll: the file becomes these lines alone). Without a source the file is replaced.
    std::optional<BookSource> source;
    bool replaceAll = false;
};

// What became of an output file, with what the user is told.
struct ExportResult {
    enum class Kind {
        Written, // the file holds the new content
        KeptOld, // a book without any phone number: the file was left as it was
        Failed,  // nothing written: the backup or the file could not be written
    };
    Kind kind = Kind::Failed;
    QString text;
};

// The one way an import writes its file, for every source: a book without any phone number
// never replaces the file (and says so); what the file held before is kept as a dated copy
// (the last five are kept: a wrong account's contacts must not cost the old book); an address
// book keeps its encoding and every line that is not the source's own; the text says what
// was written.
ExportResult WriteOutput(const Output& output);

struct BookMerge;

// The file as it is now: its lines and encoding (nothing yet: no lines, UTF-8). False (and
// why) when it is there and cannot be read: nothing is to be written over it then.
bool ReadOutputFile(const QString& fileName, TextFileContent* content, QString* error);

// Puts a merged address book in place: the dated copy, the record announced for the new bytes,
// the file (in the encoding it had), the record. The copy's name in *backup (empty: none).
// False (and why) at the first step that fails; the file is then as it was.
bool WriteMergedBook(const QString& fileName, TextEncoding encoding, const BookMerge& merge,
                     QString* backup, QString* error);
