#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// The real RingWatch program in a throw-away profile of its own (settings, runtime folder and
// working directory in one temporary folder), on the offscreen platform. Settings are written
// before the start; a command prefix runs it elsewhere (`ip netns exec <name>`).
class RingWatchProcess {
public:
    explicit RingWatchProcess(QStringList commandPrefix = {});
    ~RingWatchProcess();
    RingWatchProcess(const RingWatchProcess&) = delete;
    RingWatchProcess& operator=(const RingWatchProcess&) = delete;

    void SetSetting(const QString& name, const QVariant& value);
    // Starts one more RingWatch in this profile (the first, or a second start).
    bool Start(QProcess& process);
    bool Start() { return Start(process_); }
    void Stop();

    QString home() const { return home_.path(); }
    QString settingsFile() const;
    QString output(); // what it wrote on standard error and output so far
    QStringList history() const;
    QProcess& process() { return process_; }

private:
    QTemporaryDir home_;
    QStringList prefix_;
    QProcess process_;
    QString output_;
};
