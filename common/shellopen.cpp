/*
 * Starts programs detached, through one process-wide set of handlers that can be swapped: while
 * startProgram is empty, QProcess does the work.
 */
#include "common/shellopen.h"

#include <QDir>
#include <QProcess>

namespace {

ShellHandlers& Handlers() {
    static ShellHandlers handlers;
    return handlers;
}

} // namespace

bool StartProgram(const QString& program, const QStringList& arguments,
                  const QString& workingDirectory) {
    const QString folder = workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory;
    if (Handlers().startProgram)
        return Handlers().startProgram(program, arguments, folder);
    return QProcess::startDetached(program, arguments, folder);
}

ShellHandlers SetShellHandlers(ShellHandlers handlers) {
    // After the swap the parameter holds the previous set, which the caller needs for restoring
    // it.
    std::swap(Handlers(), handlers);
    return handlers;
}

const ShellHandlers& CurrentShellHandlers() {
    return Handlers();
}
