/*
 * Keeps one process-wide list behind a mutex, since messages may come from several threads. While
 * a MessageLog lives, Collect stores them instead of handing them on to the previous handler,
 * which the destructor puts back.
 */
#include "testkit/messagelog.h"

#include <QMutex>

namespace {
QMutex gMutex;
QStringList gMessages;

void Collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&gMutex);
    gMessages.append(message);
}
} // namespace

MessageLog::MessageLog() {
    QMutexLocker lock(&gMutex);
    gMessages.clear();
    previous_ = qInstallMessageHandler(Collect);
}

MessageLog::~MessageLog() {
    qInstallMessageHandler(previous_);
}

QStringList MessageLog::messages() const {
    QMutexLocker lock(&gMutex);
    return gMessages;
}

QStringList MessageLog::matching(const QString& text) const {
    return messages().filter(text);
}
