#pragma once

#include <QObject>
#include <QTimer>

class Notices;
class RegistrationKeeper;

// The user told when the registration with the router has been lost for longer than a minute,
// and when it is back: once each, as a desktop notification (a line on standard error where
// there is no window), so that a router that went away is never lost unseen. A log-out of the
// user's own is no loss.
class RouterNotices : public QObject {
    Q_OBJECT
public:
    RouterNotices(const RegistrationKeeper& registration, Notices& notices,
                  QObject* parent = nullptr);

    int lostAfterMs = 60000;

    void ConnectionChanged(bool connected);

private:
    void Lost();

    const RegistrationKeeper& registration_;
    Notices& notices_;
    QTimer timer_;
    bool connected_ = false;
    bool told_ = false; // the loss was told: its end is told too
};
