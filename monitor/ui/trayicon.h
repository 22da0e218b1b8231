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

    // Prepares the balloon (title, text, icon flag, timeout in ms, the caller's number) without
    // showing it.
    void SetBalloon(const QString& title, const QString& text, int icon, int timeoutMs,
                    const QString& number = QString());
    // Shows the balloon as it was last prepared: as a desktop notification where the desktop
    // runs a notification service, else as the tray's own balloon.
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
    // Whether balloons go to the desktop's notification service (one runs now).
    bool usesNotifications() const;

signals:
    void clicked();        // left click
    void balloonClicked(); // click on the balloon (or on the last call's notification)
    // The notification's actions 履歴 and 番号を調べる, for the call with this number.
    void historyRequested();
    void lookupRequested(const QString& number);
    void trayAppeared(); // a tray came after the start; the icon is in it now

private:
    void MakeTrayIcon();
    void ShowTrayBalloon();

    QMenu* menu_;
    class QTimer* watch_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray_;
    int image_ = kOffline;
    QString toolTip_;
    QString balloonTitle_, balloonText_;
    int balloonIcon_ = 0, balloonTimeout_ = 0, balloonsShown_ = 0;
    QString balloonNumber_;
    bool balloonShownBefore_ = false; // the prepared balloon was shown already
    class DesktopNotifier* notifier_;
};
