/*
 * Runs the program under test as a child process whose settings, data and runtime paths point into
 * one temporary folder. The constructor prepares the environment; SetSetting, SetEnvironment and
 * UsePrivateCopy change what the next Start picks up, so they belong before it. Start puts
 * together prefix, emulator, program and arguments, while Signal, WaitForExit, Stop and output act
 * on the first instance, held in process_.
 */
#include "testkit/ringwatchprocess.h"

#include "monitor/store/settingsfile.h"

#include "testkit/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

namespace {

// What runs a program of this build: nothing natively, the emulator for a cross build.
QStringList Emulator() {
#ifdef RINGWATCH_EMULATOR
    return {QStringLiteral(RINGWATCH_EMULATOR), QStringLiteral("-E"),
            QStringLiteral("LD_PRELOAD=" RINGWATCH_EMULATOR_PRELOAD)};
#else
    return {};
#endif
}

} // namespace

RingWatchProcess::RingWatchProcess(QStringList commandPrefix)
    : prefix_(std::move(commandPrefix)), binary_(QStringLiteral(RINGWATCH_BINARY)),
      environment_(QProcessEnvironment::systemEnvironment()) {
    environment_.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    environment_.insert("XDG_DATA_HOME", home_.filePath("data"));
    environment_.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    QDir(home_.path()).mkpath("run");
    // The XDG rules ask for a runtime folder that only its owner can use (mode 0700).
    QFile::setPermissions(home_.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

RingWatchProcess::~RingWatchProcess() {
    Stop();
}

QString RingWatchProcess::settingsFile() const {
    return home_.filePath("config/BRINDLEAF/RingWatch.conf");
}

void RingWatchProcess::SetSetting(const QString& name, const QVariant& value) {
    // The whole file is rewritten, so the present values are read first to keep the others.
    SettingsValues values;
    ReadSettingsFile(settingsFile(), &values);
    values.insert(name, value);
    WriteSettingsFile(settingsFile(), values);
}

bool RingWatchProcess::UsePrivateCopy() {
    const QString folder = home_.filePath("bin");
    QDir().mkpath(folder);
    const QFileInfo program(QStringLiteral(RINGWATCH_BINARY));
    const QString headless = QStringLiteral("RingWatch-headless");
    // QFile::copy does not overwrite, so a second call in the same profile returns false.
    for (const QString& name : {program.fileName(), headless})
        if (!QFile::copy(program.absolutePath() + '/' + name, folder + '/' + name))
            return false;
    binary_ = folder + '/' + program.fileName();
    if (Emulator().isEmpty())
        return true;
    // RingWatch hands over to its companion with execv, which the kernel cannot do for a foreign
    // program without binfmt_misc, but can for a script: this one runs the companion emulated.
    const QString emulated = folder + '/' + headless + QStringLiteral(".emulated");
    QFile script(folder + '/' + headless);
    if (!QFile::rename(script.fileName(), emulated) || !script.open(QIODevice::WriteOnly))
        return false;
    // With an emulator list of emu, -E and X=y the second line begins exec 'emu' '-E' 'X=y' -0
    // "$0", followed by the renamed companion and the caller's arguments.
    script.write(QStringLiteral("#!/bin/sh\nexec '%1' -0 \"$0\" '%2' \"$@\"\n")
                     .arg(Emulator().join(QStringLiteral("' '")), emulated)
                     .toLocal8Bit());
    // Linux refuses to execute a file that is still open for writing; closing also flushes the
    // text.
    script.close();
    return script.setPermissions(script.permissions() | QFile::ExeOwner);
}

QString RingWatchProcess::programFolder() const {
    return QFileInfo(binary_).absolutePath();
}

void RingWatchProcess::SetEnvironment(const QString& name, const QString& value) {
    environment_.insert(name, value);
}

QString RingWatchProcess::dataFolder() const {
    return home_.filePath("data/BRINDLEAF/RingWatch");
}

QString RingWatchProcess::lockFile() const {
    return home_.filePath("run/RingWatch.lock");
}

bool RingWatchProcess::Start(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(home_.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command = prefix_ + Emulator() + QStringList{binary_} + arguments;
    process.start(command.first(), command.mid(1));
    return process.waitForStarted(5000);
}

void RingWatchProcess::Signal(int signal) {
    // processId() is 0 without a process, and kill with 0 would signal the test's own process
    // group.
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), signal);
}

bool RingWatchProcess::WaitForExit(int timeoutMs) {
    // waitForFinished returns false for a process that has already ended, hence the state check
    // first.
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

void RingWatchProcess::Stop() {
    StopProcess(process_);
}

QString RingWatchProcess::output() {
    // readAll empties the buffer, so each piece is kept here and a later call still returns the
    // whole text.
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

QStringList RingWatchProcess::history() const {
    QFile file(home_.filePath("history.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the one after the last line end: "a\r\nb\r\n" gives two entries.
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}
