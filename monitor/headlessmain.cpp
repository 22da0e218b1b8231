#include "monitor/app/controller.h"
#include "monitor/platform/quitsignals.h"
#include "monitor/platform/singleinstance.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProgram, "ringwatch.main")

// RingWatch without windows (a home server, a systemd user service): the whole monitor on a
// QCoreApplication. What a window would show goes to standard error, one line each.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    app.setOrganizationName(QStringLiteral("BRINDLEAF"));

    // Before anything else: a quit signal during start-up waits for the event loop.
    QuitSignals quitSignals;
    QString error;
    if (!quitSignals.Install(&error))
        qCWarning(lcProgram).noquote() << "quit signals not handled:" << error;

    SingleInstance instance;
    if (!instance.Acquire()) {
        // Another RingWatch of this user runs already, with or without windows.
        SingleInstance::AskToShow();
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::showRequested, &app, [] {
        qCInfo(lcProgram, "another start asked for the settings window; this RingWatch runs "
                          "without windows");
    });

    RingWatchController controller;
    QObject::connect(&controller, &RingWatchController::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&controller, &RingWatchController::message, &app,
                     [](const QString& text) { qCWarning(lcProgram).noquote() << text; });
    QObject::connect(&controller, &RingWatchController::problem, &app,
                     [](const QString& text) { qCWarning(lcProgram).noquote() << text; });
    quitSignals.EndWith(&controller, [&controller] { controller.Quit(); });

    controller.Start(app.arguments());
    qCInfo(lcProgram, "running without windows");
    return app.exec();
}
