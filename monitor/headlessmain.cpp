#include "common/logging.h"
#include "monitor/app/programrun.h"
#include "monitor/commandhelp.h"

#include <QCoreApplication>

// RingWatch without windows (a home server, a systemd user service): the whole monitor on a
// QCoreApplication. What a window would show goes to standard error, one line each.
int main(int argc, char* argv[]) {
    // Handed over from RingWatch, which answered --help and said unknown options already.
    if (qEnvironmentVariableIsEmpty("RINGWATCH_HANDED_OVER"))
        if (const std::optional<int> answered = AnswerCommandLine(argc, argv, RingWatchHelp(true)))
            return *answered;
    qunsetenv("RINGWATCH_HANDED_OVER"); // not for the programs it starts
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
