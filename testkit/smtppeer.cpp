/*
 * Runs a Python SMTP server as a child process and reads back what it leaves on disk. Start picks
 * a port, launches the script and returns once its READY line has come. The script is told the
 * path of the temporary folder, and messages() and events() read the files there afresh at each
 * call. A child still running is stopped by the destructor.
 */
#include "testkit/smtppeer.h"
#include "testkit/process.h"

#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

namespace {

// Port 0 lets the system pick. The probe closes on return, so the number is free again but not
// reserved, which is why Start tries more than once.
quint16 FreeTcpPort(const QString& address) {
    QTcpServer probe;
    probe.listen(QHostAddress(address), 0);
    return probe.serverPort();
}

} // namespace

QString SmtpPeer::Python() {
    if (!QFile::exists("/usr/bin/python3"))
        return QString();
    QProcess check;
    // Importing the module tests more than the interpreter: without aiosmtpd the exit code is
    // non-zero and the result is empty.
    check.start("/usr/bin/python3", {"-c", "import aiosmtpd"});
    return check.waitForFinished(20000) && check.exitCode() == 0 ? QString("/usr/bin/python3")
                                                                 : QString();
}

SmtpPeer::~SmtpPeer() {
    if (process_.state() != QProcess::NotRunning) {
        StopProcess(process_);
    }
}

bool SmtpPeer::Start(const Options& o, QString* error) {
    for (int attempt = 0; attempt < 3; ++attempt) { // a port taken meanwhile
        port_ = FreeTcpPort(o.address);
        QStringList args = {QStringLiteral(RINGWATCH_SOURCE_DIR "/testkit/smtp_peer.py"),
                            "--port",
                            QString::number(port_),
                            "--outdir",
                            dir_.path(),
                            "--user",
                            o.user,
                            "--password",
                            o.password};
        if (!o.certFile.isEmpty())
            args << "--cert" << o.certFile << "--key" << o.keyFile;
        if (o.silent)
            args << "--silent";
        if (o.refuseStartTls)
            args << "--refuse-starttls";
        if (o.plainOnly)
            args << "--plain-only";
        args << "--host" << o.address << "--lifetime" << QString::number(o.lifetimeSec);
        if (o.stallEvery > 0)
            args << "--stall-every" << QString::number(o.stallEvery) << "--stall-seconds"
                 << QString::number(o.stallSec);
        process_.start(Python(), args);
        // A child that exits early also ends the wait, so a failed launch need not cost the full
        // 15 seconds.
        if (WaitUntil(
                [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                15000) &&
            process_.readLine().startsWith("READY"))
            return true;
        *error = QString::fromLocal8Bit(process_.readAllStandardError());
        // QProcess does not start a program while its last one is running, so the child must be
        // gone before the next attempt.
        process_.kill();
        process_.waitForFinished(5000);
    }
    return false;
}

QList<QByteArray> SmtpPeer::messages() const {
    QList<QByteArray> out;
    // Numbers begin at 1 and the first gap ends the list: with 1.eml, 2.eml and 4.eml there are
    // two messages.
    for (int n = 1;; ++n) {
        QFile file(QDir(dir_.path()).filePath(QString("%1.eml").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        out.append(file.readAll());
    }
}

QList<QJsonObject> SmtpPeer::events() const {
    QList<QJsonObject> out;
    QFile file(QDir(dir_.path()).filePath("events.jsonl"));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
    return out;
}
