#include "testkit/ringwatchprocess.h"

#include "monitor/store/settingsfile.h"

#include "testkit/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

RingWatchProcess::RingWatchProcess(QStringList commandPrefix)
    : prefix_(std::move(commandPrefix)), binary_(QStringLiteral(RINGWATCH_BINARY)),
      environment_(QProcessEnvironment::systemEnvironment()) {
    environment_.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    environment_.insert("XDG_DATA_HOME", home_.filePath("data"));
    environment_.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    QDir(home_.path()).mkpath("run");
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
    SettingsValues values;
    ReadSettingsFile(settingsFile(), &values);
    values.insert(name, value);
    WriteSettingsFile(settingsFile(), values);
}

bool RingWatchProcess::UsePrivateCopy() {
    const QString folder = home_.filePath("bin");
    QDir().mkpath(folder);
    const QFileInfo program(QStringLiteral(RINGWATCH_BINARY));
    for (const QString& name : {program.fileName(), QStringLiteral("RingWatch-headless")})
        if (!QFile::copy(program.absolutePath() + '/' + name, folder + '/' + name))
            return false;
    binary_ = folder + '/' + program.fileName();
    return true;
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
    const QStringList command = prefix_ + QStringList{binary_} + arguments;
    process.start(command.first(), command.mid(1));
    return process.waitForStarted(5000);
}

void RingWatchProcess::Signal(int signal) {
    if (process_.state() != QProcess::NotRunning)
        ::kill(pid_t(process_.processId()), signal);
}

bool RingWatchProcess::WaitForExit(int timeoutMs) {
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

void RingWatchProcess::Stop() {
    StopProcess(process_);
}

QString RingWatchProcess::output() {
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

QStringList RingWatchProcess::history() const {
    QFile file(home_.filePath("history.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}
