#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Starting a program with arguments (never through a shell), and the seam through which tests
// record what the programs would start or open instead (see also common/desktop/openurl.h).

// Starts the program detached, with the arguments as given, in the folder (empty: the current
// working directory); false when it could not be started.
bool StartProgram(const QString& program, const QStringList& arguments,
                  const QString& workingDirectory = QString());

struct ShellHandlers {
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool(const QString&, const QStringList&, const QString&)> startProgram;
};

// Replaces the handlers until the returned previous ones are set back; for tests.
ShellHandlers SetShellHandlers(ShellHandlers handlers);
// The handlers in place (empty members: the real thing).
const ShellHandlers& CurrentShellHandlers();
