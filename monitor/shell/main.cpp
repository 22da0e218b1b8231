#include "monitor/shell/mainform.h"
#include "monitor/shell/singleinstance.h"

#include <QApplication>
#include <QLoggingCategory>

// RingWatch: one instance per user, a hidden settings window and a tray icon.
int main(int argc, char* argv[]) {
    // Without any display it still runs (as a service, say), on the offscreen platform.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    app.setOrganizationName(QStringLiteral("BRINDLEAF"));
    app.setQuitOnLastWindowClosed(false);
    if (noDisplay)
        qInfo("ringwatch: no display found; running on the offscreen platform");

    SingleInstance instance;
    if (!instance.Acquire())
        return 0; // another RingWatch of this user runs already

    TMainForm form;
    form.FormCreate(app.arguments());
    form.ShowAtStart();
    return app.exec();
}
