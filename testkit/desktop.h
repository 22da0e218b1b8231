#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// The programs of a small real desktop on the test's X display (DISPLAY set, as under
// xvfb-run): openbox as window manager, a tint2 panel with a system tray, dunst as the
// notification server (on the session bus the test runs in). Each starts on request, is
// waited for until it serves, and is stopped when this goes away.
class DesktopPeers {
public:
    DesktopPeers();
    ~DesktopPeers();
    DesktopPeers(const DesktopPeers&) = delete;
    DesktopPeers& operator=(const DesktopPeers&) = delete;

    // Empty when every program the desktop needs is installed, else what is missing.
    static QString Missing();

    bool StartWindowManager(QString* error);
    bool StartPanel(QString* error);
    // menuScript: dunst's "dmenu", the program that picks from a notification's actions
    // (it reads them one per line and writes the chosen one).
    bool StartNotifications(const QString& menuScript, QString* error);
    void StopPanel();

    // Runs an X or dunst tool (xdotool, xprop, dunstctl) and returns its standard output;
    // empty when it fails.
    static QString Run(const QString& program, const QStringList& arguments, int timeoutMs = 5000);
    // Windows whose title holds the text and that are mapped (xdotool search --onlyvisible).
    static QStringList VisibleWindows(const QString& title);
    // What the programs wrote, for failure messages.
    QString output();

private:
    QProcess* Launch(const QString& program, const QStringList& arguments);

    QTemporaryDir config_;
    std::vector<std::unique_ptr<QProcess>> programs_;
    QProcess* panel_ = nullptr;
    QString output_;
};
