#pragma once

#include "common/logging.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

// Something the user is told: a box on the desktop, the status bar, or standard error alone
// where there is no window.
struct Notice {
    enum class Severity {
        Information,  // a plain message (an information box)
        Warning,      // a failure the user may act on (refused credentials, a mail not sent)
        Error,        // an error the system reported (an error box)
        Status,       // a line for the status bar
        Notification, // a desktop notification (the tray's balloon where there is none)
    };
    Severity severity = Severity::Information;
    QString text{}; // in the user's words (Japanese, or the system's reason)
    // The warning line for standard error, under its category; empty: the notice is not
    // logged (its source said it already, or there is nothing to say).
    QString logLine{};
    const QLoggingCategory& (*category)() = &lcMain;
    bool showSettings = false; // the settings window should be shown with it
};
Q_DECLARE_METATYPE(Notice)

// The one path of what the user is told: each notice is logged once and emitted once, and
// every front end (the windows, the run without them) binds to it alike.
class Notices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void Say(const Notice& notice);

signals:
    void said(const Notice& notice);
};
