#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// SIPp (Debian's sip-tester) playing one scenario of the tests on 127.0.0.1: a registrar
// waiting on a port of its own, or a caller sending to a target. Stopped when it goes away.
class SippPeer {
public:
    SippPeer() = default;
    ~SippPeer();
    SippPeer(const SippPeer&) = delete;
    SippPeer& operator=(const SippPeer&) = delete;

    // Path of the sipp binary; empty when it is not installed.
    static QString Binary();

    // The scenario file made from a template: each (placeholder, value) replaced.
    QString Scenario(const QString& templateFile, const QList<std::pair<QString, QString>>& values);

    // Serves `calls` calls of the scenario on the port; false (and why) when it does not start.
    bool Serve(const QString& scenario, quint16 port, int calls, QString* error);
    // Places `calls` calls of the scenario to the target ("127.0.0.1:5983"), each with the next
    // line of the injection file when one is given.
    bool Call(const QString& scenario, const QString& target, int calls, QString* error,
              const QString& injectionFile = QString());
    // Waits for the scenario to end; its exit code (0: every call as scripted), -1 when it
    // did not end in time.
    int Wait(int timeoutMs = 15000);
    QString output();
    QString folder() const { return dir_.path(); }

private:
    bool Run(const QStringList& args, QString* error);

    QTemporaryDir dir_;
    QProcess process_;
    QString output_;
};
