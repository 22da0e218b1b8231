#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>

// Calls as desktop notifications (org.freedesktop.Notifications on the session bus): kept in
// the desktop's notification history, with the program's icon and the actions 履歴,
// 番号を調べる and 電話帳に登録; a click on the notification itself is its default action.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // Whether a notification service runs (or can be started by the bus); followed as services
    // come and go, so that a call never waits for the bus to answer this.
    bool available() const { return available_; }

    // Shows a call's notification without waiting for the service; replace: it takes the place
    // of the last one shown (the same call shown again). 番号を調べる only for a number (not for a
    // withheld call), 電話帳に登録 also only for a caller the book does not name (named false).
    // False when there is no service; failed() when the service refuses it.
    bool Show(const QString& title, const QString& text, const QIcon& icon, int timeoutMs,
              const QString& number, bool named, bool replace);
    // A notification about the program itself (the router lost or back): no actions.
    bool ShowNotice(const QString& text, const QIcon& icon, int timeoutMs);

    // The action keys sent to the service.
    static constexpr char kDefault[] = "default";
    static constexpr char kHistory[] = "history";
    static constexpr char kLookup[] = "lookup";
    static constexpr char kRegister[] = "register";

signals:
    void shown(uint id); // the service took it, with this id
    void failed();
    // The user chose one of the actions of a notification this program showed; latest: of the
    // last one shown.
    void actionInvoked(const QString& key, const QString& number, bool latest);

private:
    static bool ServiceKnown();
    bool Notify(const QString& title, const QString& text, const QIcon& icon, int timeoutMs,
                const QStringList& actions, const QString& category, const QString& number,
                bool replace);

private slots:
    void onActionInvoked(uint id, const QString& key);
    void onNotificationClosed(uint id, uint reason);

private:
    uint lastId_ = 0;
    QHash<uint, QString> numbers_; // of the notifications shown, kept in the desktop's history
    bool available_ = false;
    bool activatable_ = false;
};
