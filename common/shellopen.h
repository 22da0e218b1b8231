#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The desktop's "open" of a URL or file, and the start of a program with arguments (never
// through a shell). Tests replace both by handlers that record what would be started.

// Opens the URL with the user's default application; false when nothing could open it.
bool OpenUrl(const QUrl& url);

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
