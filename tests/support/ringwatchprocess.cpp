/*
 * Runs the program as a child process whose settings, runtime folder and working directory lie in
 * one temporary folder, then reads back its output and history.
 */
#include "tests/support/ringwatchprocess.h"

#include "tests/support/process.h"

#include <QDir>
#include <QFile>
#include <QSettings>

RingWatchProcess::RingWatchProcess(QStringList commandPrefix) : prefix_(std::move(commandPrefix)) {
    QDir(home_.path()).mkpath("run");
    // The XDG rules want the runtime folder open to its owner only (0700).
    QFile::setPermissions(home_.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

RingWatchProcess::~RingWatchProcess() {
    // Stops only process_, while its folder still exists; a QProcess handed to Start by a test is
    // that test's to stop.
    Stop();
}

QString RingWatchProcess::settingsFile() const {
    return home_.filePath("config/BRINDLEAF/RingWatch.conf");
}

void RingWatchProcess::SetSetting(const QString& name, const QVariant& value) {
    // The local QSettings writes the file when it is destroyed, so the value is on disk at return.
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(name, value);
}

bool RingWatchProcess::Start(QProcess& process) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home_.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The prefix {"ip", "netns", "exec", "a"} makes "ip" the program and the RingWatch path its
    // last argument; with no prefix the path itself comes first.
    const QStringList command = prefix_ + QStringList{RINGWATCH_BINARY};
    process.start(command.first(), command.mid(1));
    return process.waitForStarted(5000);
}

void RingWatchProcess::Stop() {
    StopProcess(process_);
}

QString RingWatchProcess::output() {
    // readAll empties the process's buffer, so earlier text is kept in output_.
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

QStringList RingWatchProcess::history() const {
    QFile file(home_.filePath("history.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the piece after the final line break.
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}
