#pragma once

#include "monitor/app/traystate.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray icon: it shows what the tray state holds (image, tooltip, the last call's balloon)
// and keeps no copy of it, so that it can come late (a panel that starts after the program)
// and still show the state.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(QMenu* menu, const TrayState& state, QObject* parent = nullptr);
    ~TrayIcon() override;

    static QIcon ImageIcon(int index);

    bool hasSystemTray() const { return tray_ != nullptr; }
    // What the system tray shows now (empty without a tray).
    QString shownToolTip() const;
    QIcon shownIcon() const;
    // Without a tray at the start, how often to look whether one came (panels often start
    // after the programs of the session).
    void WatchForTray(int intervalMs);
    // Whether balloons go to the desktop's notification service (one runs now).
    bool usesNotifications() const;
    // A word about the program itself (the router lost or back), as a notification or a balloon.
    void ShowNotice(const QString& text);

signals:
    void clicked();        // left click
    void balloonClicked(); // click on the balloon (or on the last call's notification)
    // The notification's actions 履歴, 番号を調べる and 電話帳に登録, for the call with this
    // number.
    void historyRequested();
    void lookupRequested(const QString& number);
    void registerRequested(const QString& number); // 電話帳に登録
    void trayAppeared(); // a tray came after the start; the icon is in it now

private:
    void MakeTrayIcon();
    // The balloon as the state holds it: as a desktop notification where the desktop runs a
    // notification service, else as the tray's own balloon.
    void ShowBalloon();
    void ShowTrayBalloon();

    QMenu* menu_;
    const TrayState& state_;
    class QTimer* watch_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray_;
    class DesktopNotifier* notifier_;
};
