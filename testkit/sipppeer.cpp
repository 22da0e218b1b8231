/*
 * Runs one SIPp process as the other end of a SIP conversation. Scenario fills a template into the
 * temporary folder, Serve or Call starts the program on it through Run, and Wait and output
 * collect the result. Both starters share one process, so a peer runs one scenario at a time.
 */
#include "testkit/sipppeer.h"

#include "testkit/process.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

SippPeer::~SippPeer() {
    StopProcess(process_);
}

QString SippPeer::Binary() {
    return QStandardPaths::findExecutable(QStringLiteral("sipp"));
}

QString SippPeer::Scenario(const QString& templateFile,
                           const QList<std::pair<QString, QString>>& values) {
    QFile in(templateFile);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(in.readAll());
    // Pairs apply in order, so a later placeholder is also replaced inside an earlier value.
    for (const auto& [placeholder, value] : values)
        text.replace(placeholder, value);
    // Named after the template, so filling the same one again replaces the earlier scenario.
    const QString path = dir_.filePath(QFileInfo(templateFile).fileName());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        return QString();
    return path;
}

bool SippPeer::Run(const QStringList& args, QString* error) {
    process_.setWorkingDirectory(dir_.path()); // its error and trace files stay here
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(Binary(), args + QStringList{"-nostdin", "-trace_err"});
    if (!process_.waitForStarted(5000)) {
        *error = "sipp did not start: " + process_.errorString();
        return false;
    }
    return true;
}

bool SippPeer::Serve(const QString& scenario, quint16 port, int calls, QString* error) {
    // -m ends sipp after that many calls, which lets Wait see it finish.
    return Run({"-sf", scenario, "-i", "127.0.0.1", "-p", QString::number(port), "-m",
                QString::number(calls)},
               error);
}

bool SippPeer::Call(const QString& scenario, const QString& target, int calls, QString* error,
                    const QString& injectionFile) {
    // -r 100 sets the rate to 100 new calls a second.
    QStringList args = {target, "-sf", scenario, "-i", "127.0.0.1", "-m", QString::number(calls),
                        "-r",   "100"};
    if (!injectionFile.isEmpty())
        args << "-inf" << injectionFile;
    return Run(args, error);
}

int SippPeer::Wait(int timeoutMs) {
    // -1 means that sipp was still running when the time was up; it is left running.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs))
        return -1;
    return process_.exitCode();
}

QString SippPeer::output() {
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}
