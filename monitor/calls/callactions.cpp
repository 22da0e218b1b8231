/*
 * Carries out what a call triggers: writing the call file and starting a program with the caller's
 * number. ProgramArguments decides by the program's extension what is handed over, and
 * StartCallProgram starts nothing when it refuses the number.
 */
#include "monitor/calls/callactions.h"

#include "common/preparedfile.h"
#include "common/shellopen.h"
#include "common/textfile.h"

#include <QFileInfo>

bool WriteCallFile(const QString& path, const QString& caller, qint32 count, QString* error,
                   QString* replacedCopy, PreparedFile* prepared) {
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no call file name");
        return false;
    }
    const QByteArray bytes = EncodeTextFile({caller, QString::number(count)});
    if (prepared)
        return prepared->Write(path, bytes, error, replacedCopy);
    return WriteFileAtomically(path, bytes, error, Durability::Later, replacedCopy);
}

// An empty list and nullopt differ: the first starts the program without arguments, the second
// prevents the start.
std::optional<QStringList> ProgramArguments(const QString& program, const QString& getNo) {
    const QString name = program.section(u'/', -1);
    // Searched in the file name only, so a dot in a folder does not count: "/opt/a.b/Calls.ACCDB"
    // gives ".accdb", "/opt/a.b/calls" gives none.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    if (extension == QLatin1String(".accde") || extension == QLatin1String(".accdb") ||
        extension == QLatin1String(".accdr"))
        return getNo.isEmpty() ? QStringList{QStringLiteral("/cmd")}
                               : QStringList{QStringLiteral("/cmd"), getNo};
    // A leading "-" would be taken for an option ("--version", "-e ...").
    if (getNo.startsWith(u'-'))
        return std::nullopt;
    // Codes up to 32 cover the blank and the control characters, tab and line break included.
    for (const QChar c : getNo)
        if (c.unicode() <= 32 || QStringLiteral("\"&|<>^%").contains(c))
            return std::nullopt;
    return getNo.isEmpty() ? QStringList{} : QStringList{getNo};
}

bool StartCallProgram(const QString& program, const QString& getNo) {
    if (program.isEmpty() || !QFileInfo(program).isFile())
        return false;
    const std::optional<QStringList> arguments = ProgramArguments(program, getNo);
    return arguments && StartProgram(program, *arguments);
}
