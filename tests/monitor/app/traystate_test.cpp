// What the tray shows, on its own: the image with its call time, the tooltip, the last balloon.
#include "monitor/app/traystate.h"
#include "testkit/wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

CallEvent SampleCall(const QString& getNo, const QString& name = QString()) {
    CallEvent call;
    call.getNo = getNo;
    call.name = name;
    // Without a name the title is whatever DisplayNo makes of the number: "Anonymous" becomes
    // 非通知着信 in the balloon test, while 0399999999 comes back unchanged.
    call.title = name.isEmpty() ? DisplayNo(getNo) : name;
    call.text = QStringLiteral("12:34着信アリ！");
    call.time = QDateTime(QDate(2026, 12, 18), QTime(12, 34));
    return call;
}

TEST(TrayStateTest, ImageFollowsTheConnectionAndACallForItsTime) {
    TrayState tray;
    // Set before the first ShowCall, whose timer takes its interval from here; the wait for the
    // timer's end further down stays short.
    tray.callIconMs = 300;
    QSignalSpy images(&tray, &TrayState::imageChanged);
    tray.SetConnected(true);
    EXPECT_EQ(tray.Image(), TrayState::kOnline);
    tray.ShowCall(SampleCall("0312345678"));
    EXPECT_EQ(tray.Image(), TrayState::kCallOnline);
    EXPECT_EQ(tray.Timer1().interval(), 300);
    // Read before the 50 ms of events, so a timer restarted by the second call would show: it
    // would be back near 300, over the bound of 275. The 25 ms between that bound and the time
    // waited are slack.
    const int left = tray.Timer1().remainingTime();
    SpinEvents(50);
    tray.ShowCall(SampleCall("0322222222"));
    EXPECT_LE(tray.Timer1().remainingTime(), left) << "a second call does not make it last";
    EXPECT_LT(tray.Timer1().remainingTime(), 300 - 25) << "the first call's time runs on";
    tray.SetConnected(false); // a log-in being tried again
    EXPECT_EQ(tray.Image(), TrayState::kCallOffline) << "still a call's image, in the new state";
    tray.SetConnected(false);
    EXPECT_EQ(tray.Image(), TrayState::kCallOffline) << "every attempt alike";
    ASSERT_TRUE(WaitUntil([&] { return !tray.Timer1().isActive(); }));
    EXPECT_EQ(tray.Image(), TrayState::kOffline);
    QList<int> seen;
    for (const QList<QVariant>& signal : images)
        seen.append(signal[0].toInt());
    // In order: connected 1, two calls 3 and 3, two disconnects 2 and 2, timer run out 0. The
    // signal comes even when the image stays the same, so the repeats belong in the list.
    EXPECT_EQ(seen, (QList<int>{1, 3, 3, 2, 2, 0}));
}

TEST(TrayStateTest, BalloonShownAgainReplacesItself) {
    TrayState tray;
    // Filled while the signal is being emitted, so each entry holds what a slot connected to it
    // would read at that showing.
    QList<bool> again;
    QObject::connect(&tray, &TrayState::balloonShown,
                     [&] { again.append(tray.BalloonShownBefore()); });
    tray.ShowCall(SampleCall("0312345678", "山田"));
    EXPECT_EQ(tray.Balloon().title, "山田");
    EXPECT_EQ(tray.Balloon().toolTip, "0312345678");
    EXPECT_EQ(tray.Balloon().timeoutMs, 60000);
    EXPECT_EQ(tray.Balloon().icon, TrayState::kBalloonInformation);
    tray.ShowBalloonAgain();
    tray.ShowCall(SampleCall("Anonymous"));
    EXPECT_EQ(tray.Balloon().title, "非通知着信");
    EXPECT_EQ(again, (QList<bool>{false, true, false})) << "each call's first showing is new";
    EXPECT_EQ(tray.BalloonsShown(), 3);

    tray.SetShowsBalloons(false); // beside a sibling application: prepared only
    tray.ShowCall(SampleCall("0399999999"));
    // The count stays at the two calls plus the one repeat, yet the balloon's content below is
    // already the new call's.
    EXPECT_EQ(tray.BalloonsShown(), 3);
    EXPECT_EQ(tray.Balloon().title, "0399999999");
}

TEST(TrayStateTest, ToolTipIsTheStateAndTheLastCall) {
    TrayState tray;
    QSignalSpy tips(&tray, &TrayState::toolTipChanged);
    EXPECT_EQ(tray.ToolTip(), "未接続\n着信はまだありません");
    RegistrationState state;
    state.phase = SipRegistration::Phase::LoggedIn;
    state.router = "192.168.1.1";
    state.extension = "3";
    tray.SetRegistration(state);
    EXPECT_EQ(tray.ToolTip(), "接続中 192.168.1.1 内線3\n着信はまだありません");
    tray.ShowCall(SampleCall("0312345678", "山田"));
    EXPECT_EQ(tray.ToolTip(), "接続中 192.168.1.1 内線3\n最後の着信 12:34 0312345678（山田）");
    // The same state object goes on, so router and extension are still set; the phase alone takes
    // them out of the text, and the last call's line stays.
    state.phase = SipRegistration::Phase::NoAnswer;
    state.secondsToNextTry = 4;
    tray.SetRegistration(state);
    EXPECT_EQ(tray.ToolTip(),
              "ルーターから応答なし — 再試行中（4秒後）\n最後の着信 12:34 0312345678（山田）");
    // Two registrations and one call, one signal each; the initial text was there without one.
    EXPECT_EQ(tips.size(), 3);
    EXPECT_EQ(tips.last()[0].toString(), tray.ToolTip());
}

} // namespace
