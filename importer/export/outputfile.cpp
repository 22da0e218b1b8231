/*
 * Writes a prepared output to disk and reports the outcome as text for the user. A book without
 * numbers is turned away before anything is touched. Otherwise an existing file is first copied
 * aside, and only when that succeeds is the new body written, as raw bytes or as text lines.
 */
#include "importer/export/outputfile.h"

#include "common/textfile.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString BackupName(const QString& fileName) {
    return fileName + QStringLiteral(".bak");
}

// Keeps what the file held before as <name>.bak; false (and why) when it cannot.
bool KeepBackup(const QString& fileName, QString* error) {
    const QString backup = BackupName(fileName);
    if (!QFileInfo(fileName).isFile())
        return true;
    // QFile::copy does not overwrite, so an older backup has to go first.
    QFile::remove(backup);
    if (QFile::copy(fileName, backup))
        return true;
    *error = QStringLiteral("%1 を %2 に残せなかったので、書き込みを取りやめました。")
                 .arg(fileName, backup);
    return false;
}

QString WrittenText(const Output& output) {
    QString text = output.book ? output.book->Text(output.fileName)
                               : FeedWrittenText(output.fileName, output.feedCount);
    if (QFile::exists(BackupName(output.fileName)))
        text += BackupNote(BackupName(output.fileName));
    return text;
}

} // namespace

bool WriteBody(const QString& fileName, const OutputBody& body, QString* error) {
    if (const QByteArray* bytes = std::get_if<QByteArray>(&body))
        return WriteFileAtomically(fileName, *bytes, error);
    return WriteTextFile(fileName, std::get<QStringList>(body), TextEncoding::Utf8, error);
}

ExportResult WriteOutput(const Output& output) {
    using Kind = ExportResult::Kind;
    if (output.book && output.book->numbers == 0)
        return {Kind::KeptOld, EmptyBookText(output.fileName, *output.book)};
    QString error;
    // The order matters: a failed backup skips the write, and error holds the message of whichever
    // step failed.
    if (!KeepBackup(output.fileName, &error) || !WriteBody(output.fileName, output.body, &error))
        return {Kind::Failed, error};
    return {Kind::Written, WrittenText(output)};
}
