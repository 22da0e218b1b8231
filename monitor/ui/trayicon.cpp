/*
 * Carries changes of the tray state to the system tray and to desktop notifications, and turns
 * clicks on either into signals. The tray icon may be missing for a while: tray_ stays null until
 * MakeTrayIcon runs, from the constructor or from the watch timer, and code using it checks for
 * that. Calls and notices go to the notifier first and to the tray's balloon when it does not take
 * them. The state is held by reference and must outlive this object.
 */
#include "monitor/ui/trayicon.h"

#include "common/logging.h"
#include "monitor/ui/desktopnotifier.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

// The icons are compiled into this static library; make sure they are registered.
static void RegisterIcons() {
    // A function's static is initialised once, so repeated calls cost nothing. Q_INIT_RESOURCE
    // must not be used inside a namespace, hence a static function at file level.
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {
// The position is the index ImageIcon takes, so the order matters: 2 is the call image while
// offline. A further image also needs the upper bound there raised.
const char* const kImages[] = {":/icons/ringwatch-offline.svg", ":/icons/ringwatch-online.svg",
                               ":/icons/ringwatch-call-offline.svg",
                               ":/icons/ringwatch-call-online.svg"};
}

TrayIcon::TrayIcon(QMenu* menu, const TrayState& state, QObject* parent)
    : QObject(parent), menu_(menu), state_(state), notifier_(new DesktopNotifier(this)) {
    // Changes that come without a tray are dropped here without loss, as MakeTrayIcon reads the
    // current image and tooltip from the state.
    connect(&state_, &TrayState::imageChanged, this, [this](int image) {
        if (tray_)
            tray_->setIcon(ImageIcon(image));
    });
    connect(&state_, &TrayState::toolTipChanged, this, [this](const QString& text) {
        if (tray_)
            tray_->setToolTip(text);
    });
    connect(&state_, &TrayState::balloonShown, this, &TrayIcon::ShowBalloon);
    connect(notifier_, &DesktopNotifier::actionInvoked, this,
            [this](const QString& key, const QString& number, bool latest) {
                // The first three actions work for an older call's notification too, since they
                // need no call data or carry the number. The default click stands for the last
                // call, so on an older notification it does nothing.
                if (key == QLatin1String(DesktopNotifier::kHistory))
                    emit historyRequested();
                else if (key == QLatin1String(DesktopNotifier::kLookup))
                    emit lookupRequested(number);
                else if (key == QLatin1String(DesktopNotifier::kRegister))
                    emit registerRequested(number);
                else if (key == QLatin1String(DesktopNotifier::kDefault) && latest)
                    emit balloonClicked(); // as a click on the balloon: the last call's file
            });
    // A service that refuses the notification: the tray's own balloon says it instead.
    connect(notifier_, &DesktopNotifier::failed, this, &TrayIcon::ShowTrayBalloon);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(lcTray).noquote()
            << (usesNotifications()
                    ? "no system tray here; calls are shown as desktop notifications"
                    : "no system tray here; RingWatch keeps running without its icon");
        WatchForTray(5000);
        return;
    }
    MakeTrayIcon();
}

// A second call reuses the timer and restarts it with the new interval; once there is an icon the
// call does nothing.
void TrayIcon::WatchForTray(int intervalMs) {
    if (tray_)
        return;
    if (!watch_) {
        watch_ = new QTimer(this);
        connect(watch_, &QTimer::timeout, this, [this] {
            if (!QSystemTrayIcon::isSystemTrayAvailable())
                return;
            // Stopped first, so that the icon is made once. The signal comes last: its receivers
            // already find hasSystemTray() true.
            watch_->stop();
            MakeTrayIcon();
            qCInfo(lcTray) << "a system tray came; the icon is in it now";
            emit trayAppeared();
        });
    }
    watch_->start(intervalMs);
}

void TrayIcon::MakeTrayIcon() {
    tray_ = std::make_unique<QSystemTrayIcon>(ImageIcon(state_.Image()));
    tray_->setToolTip(state_.ToolTip());
    // QSystemTrayIcon does not take ownership of the menu, which must live as long as the icon.
    tray_->setContextMenu(menu_);
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    emit clicked();
            });
    connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonClicked);
    tray_->show();
}

// Defined here, where QSystemTrayIcon is a complete type; the unique_ptr cannot delete it from the
// header's forward declaration.
TrayIcon::~TrayIcon() = default;

QIcon TrayIcon::ImageIcon(int index) {
    RegisterIcons();
    // An index out of range is clamped: -1 gives the first image, 7 the last.
    return QIcon(QString::fromLatin1(kImages[qBound(0, index, 3)]));
}

QString TrayIcon::shownToolTip() const {
    return tray_ ? tray_->toolTip() : QString();
}

QIcon TrayIcon::shownIcon() const {
    return tray_ ? tray_->icon() : QIcon();
}

bool TrayIcon::usesNotifications() const {
    return notifier_->available();
}

void TrayIcon::ShowBalloon() {
    const CallBalloonState& balloon = state_.Balloon();
    // Works on a copy, as replace() changes the string in place; the tray's balloon gets the
    // state's text with its line ends as they are.
    const QString text =
        QString(balloon.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (notifier_->Show(balloon.title, text, ImageIcon(TrayState::kCallOnline), balloon.timeoutMs,
                        balloon.toolTip, balloon.named, state_.BalloonShownBefore()))
        return;
    ShowTrayBalloon();
}

void TrayIcon::ShowNotice(const QString& text) {
    const QIcon icon = ImageIcon(state_.Image());
    // With neither a notification service nor a tray the notice is dropped silently.
    if (!notifier_->ShowNotice(text, icon, 10000) && tray_)
        tray_->showMessage(QStringLiteral("RingWatch"), text, icon, 10000);
}

// Reads the state when it runs, so after a late refusal it shows the newest call, even if the
// refused notification was for an earlier one.
void TrayIcon::ShowTrayBalloon() {
    const CallBalloonState& balloon = state_.Balloon();
    if (tray_)
        tray_->showMessage(balloon.title, balloon.text, QSystemTrayIcon::MessageIcon(balloon.icon),
                           balloon.timeoutMs);
}
