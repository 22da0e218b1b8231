#include "monitor/app/notices.h"

#include <QDebug>

namespace {

QDebug LogStream(QtMsgType level, const QLoggingCategory& category) {
    const QMessageLogger logger;
    switch (level) {
    case QtDebugMsg:
        return logger.debug(category);
    case QtInfoMsg:
        return logger.info(category);
    default:
        return logger.warning(category);
    }
}

} // namespace

void Notices::Say(const Notice& notice) {
    if (!notice.logLine.isEmpty() && notice.category)
        LogStream(notice.logLevel, notice.category()).noquote() << notice.logLine;
    emit said(notice);
}
