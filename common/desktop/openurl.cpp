/*
 * Hands the URL to the replacement handler when one is set, otherwise to Qt.
 */
#include "common/desktop/openurl.h"

#include "common/shellopen.h"

#include <QDesktopServices>

bool OpenUrl(const QUrl& url) {
    if (CurrentShellHandlers().openUrl)
        return CurrentShellHandlers().openUrl(url);
    return QDesktopServices::openUrl(url);
}
