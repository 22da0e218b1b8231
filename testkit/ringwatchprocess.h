#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// The real RingWatch program in a throw-away profile of its own (settings, data, runtime folder
// and working directory in one temporary folder), started as a launcher starts it: with windows on
// the offscreen platform, or with --headless. Settings are written before the start; a command
// prefix runs it elsewhere (`ip netns exec <name>`); a cross build's runs under the emulator.
class RingWatchProcess {
public:
    explicit RingWatchProcess(QStringList commandPrefix = {});
    // Runs copies of the programs from a folder of the profile's own, so that what RingWatch
    // writes beside itself (the SIP log) stays in the profile. False when they cannot be copied.
    bool UsePrivateCopy();
    QString programFolder() const;
    ~RingWatchProcess();
    RingWatchProcess(const RingWatchProcess&) = delete;
    RingWatchProcess& operator=(const RingWatchProcess&) = delete;

    void SetSetting(const QString& name, const QVariant& value);
    // An environment variable for the next starts (QT_QPA_PLATFORM=xcb for a real display).
    void SetEnvironment(const QString& name, const QString& value);
    // The per-user data folder the launchers' --data-folder selects, inside the profile.
    QString dataFolder() const;
    // Starts one more RingWatch in this profile (the first, or a second start), with the
    // program's arguments.
    bool Start(QProcess& process, const QStringList& arguments = {});
    bool Start(const QStringList& arguments = {}) { return Start(process_, arguments); }
    // Sends the signal (SIGTERM, SIGINT, SIGHUP, ...) to the first instance.
    void Signal(int signal);
    // Waits for the first instance to end; false when it does not within the time.
    bool WaitForExit(int timeoutMs = 10000);
    void Stop();

    QString home() const { return home_.path(); }
    QString settingsFile() const;
    QString lockFile() const;
    QString output(); // what it wrote on standard error and output so far
    QStringList history() const;
    QProcess& process() { return process_; }

private:
    QTemporaryDir home_;
    QStringList prefix_;
    QProcess process_;
    QString output_;
    QString binary_;
    QProcessEnvironment environment_;
};
