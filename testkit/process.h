#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Ends a process the test started: politely first, then for sure.
inline void StopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A program on the PATH, or in the system's folders of daemons (which a user's PATH may lack);
// empty when it is not installed.
inline QString FindProgram(const QString& name) {
    const QString path = QStandardPaths::findExecutable(name);
    return path.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin"})
                          : path;
}
