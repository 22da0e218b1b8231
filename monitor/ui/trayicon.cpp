#include "monitor/ui/trayicon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

Q_LOGGING_CATEGORY(lcTray, "ringwatch.tray")

// The icons are compiled into this static library; make sure they are registered.
static void RegisterIcons() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {
const char* const kImages[] = {":/icons/ringwatch-offline.svg", ":/icons/ringwatch-online.svg",
                               ":/icons/ringwatch-call-offline.svg",
                               ":/icons/ringwatch-call-online.svg"};
}

namespace {

const char* const kNotifyService = "org.freedesktop.Notifications";
const char* const kNotifyPath = "/org/freedesktop/Notifications";

bool NotificationServiceRuns() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() &&
           bus.interface()->isServiceRegistered(QLatin1String(kNotifyService)).value();
}

} // namespace

TrayIcon::TrayIcon(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        notifications_ = NotificationServiceRuns();
        qCInfo(lcTray).noquote()
            << (notifications_ ? "no system tray here; calls are shown as desktop notifications"
                               : "no system tray here; RingWatch keeps running without its icon");
        WatchForTray(5000);
        return;
    }
    MakeTrayIcon();
}

void TrayIcon::WatchForTray(int intervalMs) {
    if (tray_)
        return;
    if (!watch_) {
        watch_ = new QTimer(this);
        connect(watch_, &QTimer::timeout, this, [this] {
            if (!QSystemTrayIcon::isSystemTrayAvailable())
                return;
            watch_->stop();
            MakeTrayIcon();
            qCInfo(lcTray) << "a system tray came; the icon is in it now";
            emit trayAppeared();
        });
    }
    watch_->start(intervalMs);
}

void TrayIcon::MakeTrayIcon() {
    tray_ = std::make_unique<QSystemTrayIcon>(ImageIcon(image_));
    tray_->setToolTip(toolTip_);
    tray_->setContextMenu(menu_);
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    emit clicked();
            });
    connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonClicked);
    tray_->show();
}

TrayIcon::~TrayIcon() = default;

QIcon TrayIcon::ImageIcon(int index) {
    RegisterIcons();
    return QIcon(QString::fromLatin1(kImages[qBound(0, index, 3)]));
}

void TrayIcon::SetImage(int index) {
    image_ = qBound(0, index, 3);
    if (tray_)
        tray_->setIcon(ImageIcon(image_));
}

void TrayIcon::SetToolTip(const QString& text) {
    toolTip_ = text;
    if (tray_)
        tray_->setToolTip(text);
}

void TrayIcon::SetBalloon(const QString& title, const QString& text, int icon, int timeoutMs) {
    balloonTitle_ = title;
    balloonText_ = text;
    balloonIcon_ = icon;
    balloonTimeout_ = timeoutMs;
}

void TrayIcon::ShowBalloon() {
    ++balloonsShown_;
    if (tray_) {
        tray_->showMessage(balloonTitle_, balloonText_, QSystemTrayIcon::MessageIcon(balloonIcon_),
                           balloonTimeout_);
    } else if (notifications_) {
        QDBusInterface service{QString::fromLatin1(kNotifyService),
                               QString::fromLatin1(kNotifyPath),
                               QString::fromLatin1(kNotifyService), QDBusConnection::sessionBus()};
        service.asyncCall(
            QStringLiteral("Notify"), QStringLiteral("RingWatch"), uint(0),
            QStringLiteral("ringwatch"), balloonTitle_,
            QString(balloonText_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            QStringList(), QVariantMap(), balloonTimeout_);
    }
}
