#include "common/desktop/translations.h"
#include "common/logging.h"
#include "monitor/app/programrun.h"
#include "monitor/commandhelp.h"
#include "monitor/ui/mainform.h"
#include "monitor/ui/trayicon.h"

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// "/headless", "-headless" or "--headless", in any case, like the other flags.
bool HeadlessRequested(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        for (const char* flag : {"/headless", "-headless", "--headless"})
            if (::strcasecmp(argv[i], flag) == 0)
                return true;
    return false;
}

// The run without windows is the companion program beside this one, which links neither Qt
// Gui nor Widgets; it replaces this process before any of those is set up.
int ExecHeadless(char* argv[]) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path = length > 0 ? std::string(self, size_t(length)) : std::string(argv[0]);
    path = path.substr(0, path.find_last_of('/') + 1) + "RingWatch-headless";
    ::setenv("RINGWATCH_HANDED_OVER", "1", 1); // its options were looked at here
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "ringwatch: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

// RingWatch: one instance per user, a hidden settings window and a tray icon.
int main(int argc, char* argv[]) {
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv, RingWatchHelp()))
        return *answered; // --help, --version: nothing else starts
    if (HeadlessRequested(argc, argv))
        return ExecHeadless(argv);

    // Without any display it still runs, on the offscreen platform.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    app.setOrganizationName(QStringLiteral("BRINDLEAF"));
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(TrayIcon::ImageIcon(TrayState::kOnline));
    LoadQtTranslations(); // Qt's own buttons and dialogs in the user's language
    if (noDisplay)
        qCInfo(lcMain, "no display found; running on the offscreen platform "
                       "(RingWatch --headless runs without any windows)");

    ProgramRun run(app);
    if (const std::optional<int> status = run.Claim())
        return *status; // another RingWatch of this user runs already (it shows its window)
    TMainForm form(run.Controller());
    // SIGTERM, SIGINT, SIGHUP: the end of 終了, without its question.
    run.OnQuitSignal(&form, [&form] { form.EndWithoutQuestion(); });
    run.OnShowRequest(&form, [&form] {
        qCInfo(lcMain, "another start asked for the settings window");
        form.N3Click();
    });
    form.FormCreate(app.arguments());
    form.ShowAtStart();
    return run.Exec();
}
