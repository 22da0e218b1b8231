// A desktop without a system tray (a bare X server): the settings window starts minimised
// instead of hidden, so that it stays reachable. Runs under xvfb-run on the xcb platform.
#include "monitor/ui/trayicon.h"
#include "testkit/desktop.h"
#include "tests/support/formfixture.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>

namespace {

class NoTrayDesktop : public FormFixture {};

TEST_F(NoTrayDesktop, SettingsWindowStartsMinimised) {
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    TMainForm& f = Create();
    ASSERT_FALSE(f.TrayIcon1->hasSystemTray());
    f.ShowAtStart();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
}

// 設定記憶 and キャンセル put the window away by minimising it where no tray could bring it
// back.
TEST_F(NoTrayDesktop, StoreAndCancelKeepTheWindowReachable) {
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    TMainForm& f = Create();
    ASSERT_FALSE(f.TrayIcon1->hasSystemTray());
    for (QPushButton* button : {f.Button1, f.Button2}) {
        f.showNormal();
        ASSERT_TRUE(WaitUntil([&] { return f.isVisible() && !f.isMinimized(); }));
        button->click();
        EXPECT_TRUE(WaitUntil([&] { return f.isMinimized(); })) << button->text().toStdString();
        EXPECT_TRUE(f.isVisible()) << button->text().toStdString();
    }
    // 設定 (from a second start, or the menu) brings it up again.
    f.N3->trigger();
    EXPECT_TRUE(WaitUntil([&] { return f.isVisible() && !f.isMinimized(); }));
}

// A panel that starts after RingWatch (as they often do) gets its icon.
TEST_F(NoTrayDesktop, TrayThatComesLaterGetsTheIcon) {
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    if (const QString missing = DesktopPeers::Missing(); !missing.isEmpty())
        GTEST_SKIP() << "missing: " << missing.toStdString();
    TMainForm& f = Create();
    ASSERT_FALSE(f.TrayIcon1->hasSystemTray());
    f.TrayIcon1->WatchForTray(100);
    QSignalSpy appeared(f.TrayIcon1, &TrayIcon::trayAppeared);
    DesktopPeers desktop;
    QString error;
    ASSERT_TRUE(desktop.StartWindowManager(&error)) << error.toStdString();
    ASSERT_TRUE(desktop.StartPanel(&error)) << error.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return f.TrayIcon1->hasSystemTray(); }, 15000))
        << desktop.output().toStdString();
    EXPECT_EQ(appeared.count(), 1);

    // The icon that came late shows the state, and follows it: a call's image and tooltip.
    const auto shows = [&](int image) {
        return f.TrayIcon1->shownIcon().pixmap(22).toImage() ==
               TrayIcon::ImageIcon(image).pixmap(22).toImage();
    };
    EXPECT_TRUE(shows(TrayState::kOffline));
    EXPECT_FALSE(shows(TrayState::kCallOffline));
    EXPECT_EQ(f.TrayIcon1->shownToolTip(), "未接続\n着信はまだありません");
    Call("0312345678");
    EXPECT_TRUE(shows(TrayState::kCallOffline));
    EXPECT_EQ(f.TrayIcon1->shownToolTip(), f.controller().Tray().ToolTip());
    EXPECT_TRUE(f.TrayIcon1->shownToolTip().endsWith(" 0312345678"));

    // With the tray, 設定記憶 hides the window again: the tray menu's 設定 brings it back.
    f.showNormal();
    f.Button1->click();
    EXPECT_TRUE(WaitUntil([&] { return !f.isVisible(); }));
    ASSERT_TRUE(f.N3->isEnabled());
    f.N3->trigger();
    EXPECT_TRUE(WaitUntil([&] { return f.isVisible() && !f.isMinimized(); }));
}

TEST_F(NoTrayDesktop, OffscreenStaysHidden) {
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "the offscreen case";
    TMainForm& f = Create();
    f.ShowAtStart();
    EXPECT_FALSE(f.isVisible());
}

} // namespace
