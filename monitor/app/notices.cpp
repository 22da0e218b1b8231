/*
 * Logs a notice's line, if any, then emits the notice.
 */
#include "monitor/app/notices.h"

void Notices::Say(const Notice& notice) {
    if (!notice.logLine.isEmpty())
        qCWarning(notice.category).noquote() << notice.logLine;
    emit said(notice);
}
