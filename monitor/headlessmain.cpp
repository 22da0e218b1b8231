#include "common/logging.h"
#include "monitor/app/programrun.h"

#include <QCoreApplication>

// RingWatch without windows (a home server, a systemd user service): the whole monitor on a
// QCoreApplication. What a window would show goes to standard error, one line each.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    app.setOrganizationName(QStringLiteral("BRINDLEAF"));

    ProgramRun run(app);
    if (const std::optional<int> status = run.Claim())
        return *status; // another RingWatch of this user runs already, or none can
    run.Controller().Start(app.arguments());
    qCInfo(lcMain, "running without windows");
    return run.Exec();
}
