/*
 * Writes an import's result to its file and says what happened. WriteOutput first turns away a
 * contact import without numbers, then sends list lines of a known source to MergeOutput and
 * replaces the file whole for the rest. On both ways KeepDatedBackup comes before the file is
 * touched, and a failed step ends the run with its error text.
 */
#include "importer/export/outputfile.h"

#include "common/clock.h"
#include "common/textfile.h"
#include "importer/export/backups.h"
#include "importer/export/bookmerge.h"
#include "importer/export/bookrecordfile.h"

#include <QFileInfo>

namespace {

// MergeOutput passes an empty backup and adds the note itself, so that the merge's counts come
// before it.
QString WrittenText(const Output& output, const QString& backup) {
    QString text = output.book ? output.book->Text(output.fileName)
                               : FeedWrittenText(output.fileName, output.feedCount);
    if (!backup.isEmpty())
        text += BackupNote(backup);
    return text;
}

// The source's lines merged into the address book. The record the new file will have is
// stored first, as pending for exactly its bytes, so that a kill between the writes leaves a
// file that reads right against its record.
ExportResult MergeOutput(const Output& output) {
    using Kind = ExportResult::Kind;
    // Throws when the body is bytes; WriteOutput checks for lines, and for a source, before it
    // calls.
    const QStringList& lines = std::get<QStringList>(output.body);
    QString error;
    TextFileContent existing;
    BookRecord record;
    if (!ReadOutputFile(output.fileName, &existing, &error) ||
        !LoadBookRecord(output.fileName, &record, &error))
        return {Kind::Failed, error};
    const SourceLines source{output.source->id, output.source->name, lines, WallNow().toUTC(),
                             output.source->origin};
    const BookMerge merge = MergeIntoBook(existing.lines, record, source, output.replaceAll);
    QString backup;
    if (!WriteMergedBook(output.fileName, existing.encoding, merge, &backup, &error))
        return {Kind::Failed, error};
    QString text =
        WrittenText(output, QString()) + MergeText(merge, source.name, output.replaceAll);
    if (!backup.isEmpty())
        text += BackupNote(backup);
    return {Kind::Written, text};
}

} // namespace

// A file that does not exist is fine and leaves content as it came. A link to a missing target
// does not count as absent: it goes on to the read, whose failure cancels the writing.
bool ReadOutputFile(const QString& fileName, TextFileContent* content, QString* error) {
    if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
        return true;
    QString why;
    if (ReadTextFile(fileName, content, &why))
        return true;
    *error =
        QStringLiteral("%1 を読めないので、書き込みを取りやめました (%2)。").arg(fileName, why);
    return false;
}

bool WriteMergedBook(const QString& fileName, TextEncoding encoding, const BookMerge& merge,
                     QString* backup, QString* error) {
    // Encoded once, in the encoding passed in, so the pending record's fingerprint is taken from
    // the same bytes that are written.
    const QByteArray bytes = EncodeTextFile(merge.lines, encoding);
    // The order matters, and && stops at the first failure: the copy needs the old file, and the
    // pending record must be stored before the book changes. If just the last step fails, the
    // result is false though the book is written; the pending record still matches it.
    return KeepDatedBackup(fileName, backup, error) &&
           SavePendingRecord(fileName, merge.record, bytes, error) &&
           WriteFileAtomically(fileName, bytes, error) &&
           SaveBookRecord(fileName, merge.record, error);
}

bool WriteBody(const QString& fileName, const OutputBody& body, QString* error) {
    if (const QByteArray* bytes = std::get_if<QByteArray>(&body))
        return WriteFileAtomically(fileName, *bytes, error);
    return WriteTextFile(fileName, std::get<QStringList>(body), TextEncoding::Utf8, error);
}

ExportResult WriteOutput(const Output& output) {
    using Kind = ExportResult::Kind;
    // Returns before anything is copied or written, so an import without numbers leaves the old
    // file as it is.
    if (output.book && output.book->numbers == 0)
        return {Kind::KeptOld, EmptyBookText(output.fileName, *output.book)};
    // An XML body is not merged even when a source is set; it replaces the file below.
    if (output.source && std::holds_alternative<QStringList>(output.body))
        return MergeOutput(output);
    QString error;
    QString backup;
    if (!KeepDatedBackup(output.fileName, &backup, &error) ||
        !WriteBody(output.fileName, output.body, &error))
        return {Kind::Failed, error};
    return {Kind::Written, WrittenText(output, backup)};
}
