// A desktop without a system tray (a bare X server): the settings window starts minimised
// instead of hidden, so that it stays reachable. Runs under xvfb-run on the xcb platform.
#include "monitor/ui/trayicon.h"
#include "tests/support/formfixture.h"

#include <QGuiApplication>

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

TEST_F(NoTrayDesktop, OffscreenStaysHidden) {
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "the offscreen case";
    TMainForm& f = Create();
    f.ShowAtStart();
    EXPECT_FALSE(f.isVisible());
}

} // namespace
