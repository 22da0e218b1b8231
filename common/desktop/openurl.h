#pragma once

#include <QUrl>

// The desktop's "open" of a URL or file with the user's default application; false when
// nothing could open it. Needs Qt Gui, so it lives apart from the rest of common/: a run
// without windows never loads it. Tests replace it through SetShellHandlers.
bool OpenUrl(const QUrl& url);
