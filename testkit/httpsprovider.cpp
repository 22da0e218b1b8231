/*
 * Runs the Python HTTPS server with a freshly made test CA and reads back the requests it logged.
 * Start must succeed before base and caFile mean anything, and extra arguments count only if added
 * before it.
 */
#include "testkit/httpsprovider.h"

#include "testkit/process.h"
#include "testkit/wait.h"

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

HttpsProvider::~HttpsProvider() {
    StopProcess(process_);
}

bool HttpsProvider::Start(const QString& feedFile, const QString& tokenMode, QString* error) {
    if (!MakeTestCa(dir_.path(), &ca_, error))
        return false;
    // Another program can take the port between the probe's close and the server's bind, so each
    // attempt picks a new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();
        const QStringList arguments =
            QStringList{QStringLiteral(RINGWATCH_SOURCE_DIR "/testkit/https_provider.py"),
                        "--port",
                        QString::number(port_),
                        "--cert",
                        ca_.certFile,
                        "--key",
                        ca_.keyFile,
                        "--log",
                        dir_.filePath("requests.jsonl"),
                        "--feed",
                        feedFile,
                        "--token-mode",
                        tokenMode} +
            extraArgs_;
        process_.start("/usr/bin/python3", arguments);
        // An early exit also ends the wait; its missing "READY" line then leads to the next
        // attempt.
        if (WaitUntil(
                [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                15000) &&
            process_.readLine().startsWith("READY"))
            return true;
        *error = QString::fromLocal8Bit(process_.readAllStandardError());
        StopProcess(process_);
    }
    return false;
}

// One JSON object per line. No log yet gives an empty list, and an unreadable line still counts,
// as an empty object.
QList<QJsonObject> HttpsProvider::requests() const {
    QList<QJsonObject> out;
    QFile file(dir_.filePath("requests.jsonl"));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
    return out;
}
