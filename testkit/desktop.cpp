/*
 * Starts the desktop programs a test needs and waits for each by asking it, or the server it
 * registers with, from outside. The Start methods write any configuration into a temporary folder,
 * go through Launch, and then poll with Run until the answer shows that the program serves.
 * Launched processes are kept in one list, which output reads for failure messages and the
 * destructor stops. Run's own short-lived tools never enter that list.
 */
#include "testkit/desktop.h"

#include "testkit/process.h"
#include "testkit/wait.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// A panel of tray only, so that the icon's place is known: the bottom edge of the screen.
const char kPanelConfig[] = "panel_items = S\n"
                            "panel_size = 100% 32\n"
                            "panel_position = bottom center horizontal\n"
                            "panel_layer = top\n"
                            "systray_padding = 2 2 4\n"
                            "systray_icon_size = 24\n";

// The file is closed on return, so a program launched next finds the whole text.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

DesktopPeers::DesktopPeers() = default;

DesktopPeers::~DesktopPeers() {
    // Last started, first stopped: a panel started after the window manager ends before it.
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it)
        StopProcess(**it);
}

QString DesktopPeers::Missing() {
    QStringList missing;
    for (const char* name :
         {"openbox", "tint2", "dunst", "dunstctl", "dbus-send", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            missing << QString::fromLatin1(name);
    // The display is reported with the programs, so a caller needs one check before it starts
    // anything.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        missing << QStringLiteral("an X display");
    return missing.join(QStringLiteral(", "));
}

QProcess* DesktopPeers::Launch(const QString& program, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    // With both channels merged, the readAll in output also gets what a program writes to standard
    // error.
    process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path()); // not the user's own
    process->setProcessEnvironment(env);
    process->start(program, arguments);
    if (!process->waitForStarted(5000))
        return nullptr;
    // The list holds pointers, so the returned address stays valid when the list grows. A program
    // that did not start never gets here and is destroyed with the local pointer.
    programs_.push_back(std::move(process));
    return programs_.back().get();
}

QString DesktopPeers::Run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started, so a missing tool, a timeout, a crash and
    // a nonzero exit code all give the empty string. A tool that succeeds without printing looks
    // the same to the caller.
    if (!process.waitForFinished(timeoutMs)) {
        StopProcess(process);
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One window id per line. Skipping empty parts makes empty output an empty list, not a list with
// one empty id.
QStringList DesktopPeers::VisibleWindows(const QString& title) {
    return Run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                title})
        .split(u'\n', Qt::SkipEmptyParts);
}

bool DesktopPeers::StartWindowManager(QString* error) {
    if (!Launch(QStringLiteral("openbox"), {})) {
        *error = QStringLiteral("openbox does not start");
        return false;
    }
    // A window manager that serves says so on the root window, naming a window of its own that
    // carries its name; the property outlives a window manager that ended before on this server.
    if (!WaitUntil(
            [] {
                // From "... window id # 0x200001" this takes "0x200001". Without the property the
                // separator is absent, section 1 is empty, and the poll goes on.
                const QString check =
                    Run(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .section(QLatin1String("window id # "), 1)
                        .trimmed();
                // Asking the named window itself rules out a stale property: its window went away
                // with the window manager that made it.
                return !check.isEmpty() &&
                       Run(QStringLiteral("xprop"),
                           {QStringLiteral("-id"), check, QStringLiteral("_NET_WM_NAME")})
                           .contains(QLatin1String("Openbox"));
            },
            10000)) {
        *error = QStringLiteral("openbox does not serve: ") + output();
        return false;
    }
    return true;
}

bool DesktopPeers::StartPanel(QString* error) {
    const QString config = config_.filePath(QStringLiteral("tint2rc"));
    if (!WriteFile(config, kPanelConfig) ||
        !(panel_ = Launch(QStringLiteral("tint2"), {QStringLiteral("-c"), config}))) {
        *error = QStringLiteral("tint2 does not start");
        return false;
    }
    // A started process has not necessarily drawn anything yet, so the wait is for a window of
    // class name "tint2"; no match leaves the result empty.
    if (!WaitUntil(
            [] {
                return !Run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--classname"),
                             QStringLiteral("tint2")})
                            .isEmpty();
            },
            20000)) {
        *error = QStringLiteral("tint2 shows no panel: ") + output();
        return false;
    }
    return true;
}

// Does nothing before StartPanel. The process object stays in the list, so panel_ remains valid
// and what the panel wrote can still be read.
void DesktopPeers::StopPanel() {
    if (panel_)
        StopProcess(*panel_);
}

bool DesktopPeers::StartNotifications(const QString& menuScript, QString* error) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        *error = QStringLiteral("no session bus");
        return false;
    }
    QByteArray config = "[global]\n"
                        "    history_length = 50\n"
                        "    sticky_history = yes\n";
    // Without a script the line is left out and dunst keeps its own default for it.
    if (!menuScript.isEmpty())
        config += "    dmenu = " + menuScript.toUtf8() + "\n";
    const QString path = config_.filePath(QStringLiteral("dunstrc"));
    if (!WriteFile(path, config) ||
        !Launch(QStringLiteral("dunst"), {QStringLiteral("-config"), path})) {
        *error = QStringLiteral("dunst does not start");
        return false;
    }
    // dunstctl asks through the bus: before this dunst owns the name, that would start the
    // system's dunst in its place (D-Bus activation).
    if (!WaitUntil(
            [] {
                // The question goes to the bus daemon itself, so it cannot activate a notification
                // service.
                return Run(QStringLiteral("dbus-send"),
                           {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                            QStringLiteral("--dest=org.freedesktop.DBus"),
                            QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                            QStringLiteral("string:org.freedesktop.Notifications")})
                    .contains(QLatin1String("true"));
            },
            10000)) {
        *error = QStringLiteral("dunst does not take the notification service: ") + output();
        return false;
    }
    // Owning the name comes before answering calls. A "false" here proves an answer, since a
    // failed call gives an empty string.
    if (!WaitUntil(
            [] {
                return Run(QStringLiteral("dunstctl"), {QStringLiteral("is-paused")})
                    .startsWith(QLatin1String("false"));
            },
            10000)) {
        *error = QStringLiteral("dunst does not serve: ") + output();
        return false;
    }
    return true;
}

QString DesktopPeers::output() {
    // readAll empties each process's buffer, so the text is gathered in output_ and a later call
    // still returns the earlier part. Text is grouped by program within a call, not ordered by
    // time.
    for (const auto& program : programs_) {
        const QByteArray bytes = program->readAll();
        if (!bytes.isEmpty())
            output_ += program->program() + QStringLiteral(": ") + QString::fromLocal8Bit(bytes);
    }
    return output_;
}
