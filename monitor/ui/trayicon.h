#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray icon with its four images, tooltip and balloon. Its state is kept here, so that a
// balloon can be shown again and tests can read it, also where no system tray exists.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    enum Image { kOffline = 0, kOnline = 1, kCallOffline = 2, kCallOnline = 3 };

    explicit TrayIcon(QMenu* menu, QObject* parent = nullptr);
    ~TrayIcon() override;

    static QIcon ImageIcon(int index);

    void SetImage(int index);
    int image() const { return image_; }
    void SetToolTip(const QString& text);
    QString toolTip() const { return toolTip_; }

    // Prepares the balloon (title, text, icon flag, timeout in ms) without showing it.
    void SetBalloon(const QString& title, const QString& text, int icon, int timeoutMs);
    // Shows the balloon as it was last prepared.
    void ShowBalloon();
    QString balloonTitle() const { return balloonTitle_; }
    QString balloonText() const { return balloonText_; }
    int balloonIcon() const { return balloonIcon_; }
    int balloonTimeout() const { return balloonTimeout_; }
    int balloonsShown() const { return balloonsShown_; }

    bool hasSystemTray() const { return tray_ != nullptr; }
    // Without a tray at the start, how often to look whether one came (panels often start
    // after the programs of the session).
    void WatchForTray(int intervalMs);
    // Without a tray, balloons go to the desktop's notification service, when there is one.
    bool usesNotifications() const { return notifications_; }

signals:
    void clicked();        // left click
    void balloonClicked(); // click on the balloon
    void trayAppeared();   // a tray came after the start; the icon is in it now

private:
    void MakeTrayIcon();

    QMenu* menu_;
    class QTimer* watch_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray_;
    int image_ = kOffline;
    QString toolTip_;
    QString balloonTitle_, balloonText_;
    int balloonIcon_ = 0, balloonTimeout_ = 0, balloonsShown_ = 0;
    bool notifications_ = false;
};
