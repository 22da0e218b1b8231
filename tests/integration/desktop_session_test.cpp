// What the user of a real X desktop meets: the real RingWatch on the xcb platform beside openbox,
// a tint2 panel with a system tray and dunst as the notification service, driven as a user
// drives them (the notification's menu and default action through dunstctl, the tray icon with
// the mouse and keys, a second start, the window manager's minimise). Runs under xvfb-run and
// dbus-run-session, in a network namespace of its own so that the syslog port is the test's.
#include "common/callwire.h"
#include "testkit/desktop.h"
#include "testkit/files.h"
#include "testkit/netns.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QRect>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QString kSettingsTitle = QStringLiteral("環境設定"); // "RingWatch 環境設定"
const QString kHistoryTitle = QStringLiteral("着信履歴");
const QByteArray kCallLine = "TEL[**/*] InComing Call from 0312345678";
const QString kName = QStringLiteral("山田");
// The tray menu from the top: 接続, 着信履歴, 設定, バージョン情報, 終了 (the keys skip the
// separators).
constexpr int kMenuHistory = 2;
constexpr int kMenuSettings = 3;
// DesktopPeers' panel: this high, at the bottom edge of the screen.
constexpr int kPanelHeight = 32;

QString Xdotool(const QStringList& arguments) {
    return DesktopPeers::Run(QStringLiteral("xdotool"), arguments);
}

QString Dunstctl(const QStringList& arguments) {
    return DesktopPeers::Run(QStringLiteral("dunstctl"), arguments).trimmed();
}

QRect WindowGeometry(const QString& window) {
    QMap<QString, int> values;
    for (const QString& line :
         Xdotool({"getwindowgeometry", "--shell", window}).split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"),
                 values.value("HEIGHT"));
}

// RingWatch's mapped windows: the tray icon, an open menu, its windows.
QStringList RingWatchWindows() {
    return Xdotool({"search", "--onlyvisible", "--class", "RingWatch"})
        .split(u'\n', Qt::SkipEmptyParts);
}

// The tray icon is the one of RingWatch's windows that lies in the panel.
QString TrayIconWindow() {
    const int screenHeight = Xdotool({"getdisplaygeometry"}).section(u' ', 1).toInt();
    for (const QString& window : RingWatchWindows()) {
        const QRect geometry = WindowGeometry(window);
        if (geometry.top() >= screenHeight - kPanelHeight && geometry.height() <= kPanelHeight)
            return window;
    }
    return QString();
}

// "Normal" or "Iconic", as the window manager keeps it in WM_STATE.
QString WindowState(const QString& window) {
    const QString state = DesktopPeers::Run(QStringLiteral("xprop"), {"-id", window, "WM_STATE"});
    return state.section(QStringLiteral("window state: "), 1).section(u'\n', 0, 0).trimmed();
}

// The tray menu once open: of RingWatch's windows, the one named as the program that is neither
// the icon nor the icon's tooltip (which shows when the pointer rests on the icon).
QString OpenTrayMenu(const QString& icon) {
    for (const QString& window : RingWatchWindows())
        if (window != icon && Xdotool({"getwindowname", window}).trimmed() == "RingWatch" &&
            !DesktopPeers::Run("xprop", {"-id", window, "_NET_WM_WINDOW_TYPE"})
                 .contains("_NET_WM_WINDOW_TYPE_TOOLTIP"))
            return window;
    return QString();
}

// A right click on the tray icon, then the menu item at that place chosen with the keys.
// xdotool moves and clicks in one instant, faster than a hand: right after a popup or a window
// went away Qt at times misses such a click, so the pointer comes again and clicks once more, as
// a user does when the menu does not open.
bool ChooseInTrayMenu(int position, QString* error) {
    const QString icon = TrayIconWindow();
    if (icon.isEmpty()) {
        *error = QStringLiteral("no tray icon");
        return false;
    }
    const QPoint centre = WindowGeometry(icon).center();
    bool opened = false;
    for (int click = 0; click < 3 && !opened; ++click) {
        // Not --sync: it waits for a move that never comes when the pointer is there already.
        Xdotool({"mousemove", "0", "0", "mousemove", QString::number(centre.x()),
                 QString::number(centre.y()), "click", "3"});
        opened = WaitUntil([&] { return !OpenTrayMenu(icon).isEmpty(); }, 2000);
    }
    if (!opened) {
        *error = QStringLiteral("right clicks open no menu; pointer %1; windows:")
                     .arg(Xdotool({"getmouselocation"}).trimmed());
        for (const QString& window : RingWatchWindows())
            *error += QStringLiteral("\n  %1 \"%2\" %3")
                          .arg(window, Xdotool({"getwindowname", window}).trimmed(),
                               DesktopPeers::Run("xprop", {"-id", window, "_NET_WM_WINDOW_TYPE"})
                                   .trimmed());
        return false;
    }
    QStringList keys = {"key"};
    for (int i = 0; i < position; ++i)
        keys << "Down";
    Xdotool(keys << "Return");
    return true;
}

class DesktopSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { netnsProblem_ = EnterTestNetwork(); }
    void SetUp() override {
        if (const QString missing = DesktopPeers::Missing(); !missing.isEmpty())
            GTEST_SKIP() << "missing: " << missing.toStdString();
        ringwatch.SetEnvironment("QT_QPA_PLATFORM", "xcb");
        ringwatch.SetSetting("HistoryFile", 1);
        QString error;
        ASSERT_TRUE(desktop.StartWindowManager(&error)) << error.toStdString();
    }
    QString Home(const QString& name) const { return QDir(ringwatch.home()).filePath(name); }
    // Started, and its start-up done once it read the address book (after the listeners).
    void StartRingWatch(const QByteArray& addressBook = "0312345678," + kName.toUtf8() + "\r\n") {
        ASSERT_TRUE(WriteFile(Home("address.lst"), addressBook));
        ASSERT_TRUE(ringwatch.Start());
        ASSERT_TRUE(
            WaitUntil([&] { return ringwatch.output().contains("address book: 1 "); }, 10000))
            << ringwatch.output().toStdString();
    }
    // A second start asks the running one for its window and ends with code 0.
    void StartAgain() {
        const QString asked = QStringLiteral("another start asked for the settings window");
        const qsizetype before = ringwatch.output().count(asked);
        QProcess second;
        ASSERT_TRUE(ringwatch.Start(second));
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(WaitUntil([&] { return ringwatch.output().count(asked) == before + 1; }))
            << ringwatch.output().toStdString();
    }
    QString SettingsWindow() { return DesktopPeers::VisibleWindows(kSettingsTitle).value(0); }
    void EndWithSigterm() {
        ringwatch.Signal(SIGTERM);
        ASSERT_TRUE(ringwatch.WaitForExit());
        EXPECT_EQ(ringwatch.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ringwatch.process().exitCode(), 0) << ringwatch.output().toStdString();
    }

    static inline std::string netnsProblem_;
    QTemporaryDir menuFolder; // outlives dunst, whose menu program is in it
    DesktopPeers desktop;
    RingWatchProcess ringwatch; // ends before the desktop does
};

// The address book as the user may have it: UTF-8, or CP932 as older tools wrote it.
struct AddressBook {
    const char* name;
    QByteArray bytes;
};

class CallOnTheDesktop : public DesktopSession, public ::testing::WithParamInterface<AddressBook> {
protected:
    // dunst's menu program: keeps what it was offered and writes the line holding the chosen
    // label; nothing when no choice is set.
    QString WriteMenuScript() {
        const QString script = menuFolder.filePath("menu.sh");
        const QByteArray folder = menuFolder.path().toUtf8();
        const QByteArray text = "#!/bin/sh\n"
                                "cat > '" +
                                folder +
                                "/offered'\n"
                                "[ -f '" +
                                folder + "/choice' ] && grep -F -e \"$(cat '" + folder +
                                "/choice')\" '" + folder +
                                "/offered'\n"
                                "exit 0\n";
        if (!WriteFile(script, text))
            return QString();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    void Choose(const QString& label) {
        if (label.isEmpty())
            QFile::remove(menuFolder.filePath("choice"));
        else
            ASSERT_TRUE(WriteFile(menuFolder.filePath("choice"), label.toUtf8()));
    }
};

// A router call becomes a dunst notification with the caller's name from the address book;
// each way the user reaches the call from it, or from the tray, does what it says.
TEST_P(CallOnTheDesktop, NotificationAndTrayLeadToTheCall) {
    if (!netnsProblem_.empty())
        GTEST_SKIP() << netnsProblem_;
    QString error;
    const QString script = WriteMenuScript();
    ASSERT_FALSE(script.isEmpty());
    ASSERT_TRUE(desktop.StartPanel(&error)) << error.toStdString();
    ASSERT_TRUE(desktop.StartNotifications(script, &error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StartRingWatch(GetParam().bytes));
    ASSERT_TRUE(WaitUntil([] { return !TrayIconWindow().isEmpty(); }, 15000))
        << ringwatch.output().toStdString();

    enum class How { NotificationMenu, DefaultAction, TrayMenu };
    enum class Effect { HistoryWindow, CallFile };
    struct Way {
        const char* what;
        How how;
        QString label; // the menu line's start, in the notification's menu
        Effect effect;
    };
    const Way ways[] = {
        {"履歴 in the notification's menu", How::NotificationMenu, "#履歴", Effect::HistoryWindow},
        {"着信履歴 in the tray menu", How::TrayMenu, "", Effect::HistoryWindow},
        {"開く in the notification's menu", How::NotificationMenu, "#開く", Effect::CallFile},
        {"the notification's default action", How::DefaultAction, "", Effect::CallFile},
    };
    UdpPeer router;
    const QString callFile = Home("data.txt");
    int calls = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        QFile::remove(callFile);
        router.sendTo(kSyslogPort, kCallLine);
        ++calls;
        // The call logged and its own call file written (event mode 0), and dunst shows it.
        ASSERT_TRUE(WaitUntil(
            [&] { return ringwatch.history().size() == calls && QFile::exists(callFile); }, 10000))
            << ringwatch.output().toStdString();
        ASSERT_TRUE(WaitUntil(
            [] {
                return Dunstctl({"count", "displayed"}) == "1";
            },
            10000))
            << desktop.output().toStdString() << ringwatch.output().toStdString();
        QFile::remove(callFile); // what the action writes comes after

        switch (way.how) {
        case How::NotificationMenu:
            ASSERT_NO_FATAL_FAILURE(Choose(way.label));
            Dunstctl({"context"});
            break;
        case How::DefaultAction:
            ASSERT_NO_FATAL_FAILURE(Choose(QString())); // the menu, were it opened, picks none
            Dunstctl({"action", "0"});
            break;
        case How::TrayMenu:
            ASSERT_TRUE(ChooseInTrayMenu(kMenuHistory, &error)) << error.toStdString();
            break;
        }
        if (way.effect == Effect::HistoryWindow) {
            ASSERT_TRUE(WaitUntil([] {
                return !DesktopPeers::VisibleWindows(kHistoryTitle).isEmpty();
            })) << ringwatch.output().toStdString();
            // The user closes it with Escape, as a dialog closes.
            const QString window = DesktopPeers::VisibleWindows(kHistoryTitle).value(0);
            Xdotool({"windowactivate", "--sync", window, "key", "Escape"});
            EXPECT_TRUE(
                WaitUntil([] { return DesktopPeers::VisibleWindows(kHistoryTitle).isEmpty(); }));
            EXPECT_FALSE(QFile::exists(callFile));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return QFile::exists(callFile); }))
                << ringwatch.output().toStdString();
            EXPECT_TRUE(ReadFile(callFile).startsWith(kName + "\r\n"))
                << ReadFile(callFile).toStdString();
            EXPECT_TRUE(DesktopPeers::VisibleWindows(kHistoryTitle).isEmpty());
        }
        if (way.how == How::NotificationMenu) {
            // dunst offered the call's actions under the caller's name.
            const QString offered = ReadFile(menuFolder.filePath("offered"));
            EXPECT_TRUE(offered.contains(way.label + " (" + kName + ")")) << offered.toStdString();
        }
        // Dismissed, the notification goes to dunst's history.
        Dunstctl({"close-all"});
        ASSERT_TRUE(WaitUntil([] { return Dunstctl({"count", "displayed"}) == "0"; }));
    }

    // dunst's history holds every call as RingWatch sent it.
    const QJsonArray history = QJsonDocument::fromJson(Dunstctl({"history"}).toUtf8())
                                   .object()
                                   .value("data")
                                   .toArray()
                                   .at(0)
                                   .toArray();
    ASSERT_EQ(history.size(), calls) << Dunstctl({"history"}).toStdString();
    for (const QJsonValue& entry : history) {
        const QJsonObject note = entry.toObject();
        const auto field = [&](const char* name) {
            return note.value(name).toObject().value("data").toString();
        };
        EXPECT_EQ(field("appname"), "RingWatch");
        EXPECT_EQ(field("summary"), kName);
        EXPECT_TRUE(field("body").startsWith("0312345678")) << field("body").toStdString();
    }
    EndWithSigterm();
}

INSTANTIATE_TEST_SUITE_P(Encodings, CallOnTheDesktop,
                         ::testing::Values(AddressBook{"Utf8",
                                                       "0312345678,\xE5\xB1\xB1\xE7\x94\xB0\r\n"},
                                           AddressBook{"Cp932", "0312345678,\x8E\x52\x93\x63\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a tray the settings window waits hidden; a second start and 設定 in the tray menu each
// bring it up where the user sees it, also after the user minimised it.
TEST_F(DesktopSession, SettingsWindowComesUpWhereTheUserAsks) {
    QString error;
    ASSERT_TRUE(desktop.StartPanel(&error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StartRingWatch());
    ASSERT_TRUE(WaitUntil([] { return !TrayIconWindow().isEmpty(); }, 15000))
        << ringwatch.output().toStdString();
    EXPECT_TRUE(SettingsWindow().isEmpty()) << "hidden at start, in the tray";

    enum class How { SecondStart, TrayMenu };
    const std::pair<const char*, How> ways[] = {{"a second start", How::SecondStart},
                                                {"設定 in the tray menu", How::TrayMenu},
                                                {"a second start again", How::SecondStart}};
    for (const auto& [what, how] : ways) {
        SCOPED_TRACE(what);
        if (how == How::SecondStart)
            ASSERT_NO_FATAL_FAILURE(StartAgain());
        else
            ASSERT_TRUE(ChooseInTrayMenu(kMenuSettings, &error)) << error.toStdString();
        ASSERT_TRUE(WaitUntil([&] { return !SettingsWindow().isEmpty(); }))
            << ringwatch.output().toStdString();
        const QString window = SettingsWindow();
        EXPECT_EQ(WindowState(window), "Normal");
        // The user minimises it through the window manager.
        Xdotool({"windowminimize", "--sync", window});
        ASSERT_TRUE(WaitUntil([&] { return SettingsWindow().isEmpty(); }));
        EXPECT_EQ(WindowState(window), "Iconic");
    }
    EndWithSigterm();
}

// Without a tray the settings window starts minimised, reachable from the task list; a panel
// that starts later gets the icon, and a second start brings the window up.
TEST_F(DesktopSession, TrayThatComesLaterGetsTheIcon) {
    ASSERT_NO_FATAL_FAILURE(StartRingWatch());
    EXPECT_TRUE(ringwatch.output().contains("no system tray here"))
        << ringwatch.output().toStdString();
    QString window;
    ASSERT_TRUE(WaitUntil([&] {
        window = Xdotool({"search", "--name", kSettingsTitle}).section(u'\n', 0, 0);
        return !window.isEmpty() && WindowState(window) == "Iconic";
    })) << "the settings window starts minimised";
    EXPECT_TRUE(SettingsWindow().isEmpty());
    EXPECT_TRUE(TrayIconWindow().isEmpty());

    QString error;
    ASSERT_TRUE(desktop.StartPanel(&error)) << error.toStdString();
    // RingWatch looks for a tray every 5 s.
    EXPECT_TRUE(WaitUntil(
        [&] { return ringwatch.output().contains("a system tray came; the icon is in it now"); },
        15000))
        << ringwatch.output().toStdString();
    EXPECT_TRUE(WaitUntil([] { return !TrayIconWindow().isEmpty(); }));

    ASSERT_NO_FATAL_FAILURE(StartAgain());
    ASSERT_TRUE(WaitUntil([&] { return !SettingsWindow().isEmpty(); }))
        << ringwatch.output().toStdString();
    EXPECT_EQ(SettingsWindow(), window) << "the same window, brought back";
    EXPECT_EQ(WindowState(window), "Normal");
    EndWithSigterm();
}

} // namespace
