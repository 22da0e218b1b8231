#include "monitor/app/routernotices.h"

#include "monitor/app/notices.h"
#include "monitor/app/registrationkeeper.h"

RouterNotices::RouterNotices(const RegistrationKeeper& registration, Notices& notices,
                             QObject* parent)
    : QObject(parent), registration_(registration), notices_(notices) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RouterNotices::Lost);
}

void RouterNotices::ConnectionChanged(bool connected) {
    const bool was = std::exchange(connected_, connected);
    if (connected) {
        timer_.stop();
        if (std::exchange(told_, false))
            notices_.Say({.severity = Notice::Severity::Notification,
                          .text = QStringLiteral("ルーターに再接続しました"),
                          .logLine = QStringLiteral("registered with the router again")});
        return;
    }
    if (was && !told_)
        timer_.start(lostAfterMs);
}

void RouterNotices::Lost() {
    // Not when the user logged out meanwhile: only a registration that is being tried for.
    if (connected_ || !registration_.IsTrying())
        return;
    told_ = true;
    notices_.Say({.severity = Notice::Severity::Notification,
                  .text = QStringLiteral("ルーターとの接続が切れました"),
                  .logLine = QStringLiteral("the registration with the router has been lost for "
                                            "a minute; still trying")});
}
