#include "monitor/app/registrationcheck.h"

#include "common/logging.h"
#include "common/statelines.h"
#include "monitor/sip/sipregistration.h"
#include "monitor/store/settings.h"

RegistrationCheck::RegistrationCheck(const TDM& settings, const SipRegistration& registration,
                                     BindingQuery& query, QObject* parent)
    : QObject(parent), settings_(settings), registration_(registration), query_(query) {
    connect(&timer_, &QTimer::timeout, this, &RegistrationCheck::Tick);
    connect(&query_, &BindingQuery::answered, this, &RegistrationCheck::Answered);
}

void RegistrationCheck::Start(const Options& options) {
    options_ = options;
    timer_.start(refreshing_ ? options_.refreshMs : options_.intervalMs);
}

void RegistrationCheck::Stop() {
    timer_.stop();
    query_.Stop();
}

void RegistrationCheck::Tick() {
    // Only a registration that is up and not being renewed right now.
    if (!registration_.IsConnected() || registration_.Respo_Mode != SipRegistration::kDone)
        return;
    if (refreshing_)
        emit refreshDue();
    else
        query_.Ask();
}

void RegistrationCheck::Answered(BindingQuery::Answer answer) {
    if (!registration_.IsConnected() || refreshing_)
        return; // logged out or in again meanwhile
    const QString registrar = settings_.rDOMAIN;
    switch (answer) {
    case BindingQuery::Answer::Listed:
        listed_ = true;
        return;
    case BindingQuery::Answer::Missing:
        if (!listed_) {
            RefreshInstead(QStringLiteral("does not list the registrations it holds"));
            return;
        }
        SayState(lcMain, QStringLiteral("registrar %1 no longer holds the registration of "
                                        "extension %2; logging in again")
                             .arg(registrar, registration_.Account().extension));
        emit registrationLost();
        return;
    case BindingQuery::Answer::Refused:
        if (!listed_)
            RefreshInstead(QStringLiteral("does not answer a question for its registrations"));
        return; // it did before: a passing refusal
    case BindingQuery::Answer::Unanswered:
        SayState(lcMain,
                 QStringLiteral("registrar %1 does not answer; logging in again").arg(registrar));
        emit registrationLost();
        return;
    }
}

void RegistrationCheck::RefreshInstead(const QString& why) {
    refreshing_ = true;
    timer_.start(options_.refreshMs);
    const int ms = options_.refreshMs;
    const QString every = ms % 60000 == 0 ? QStringLiteral("%1 minutes").arg(ms / 60000)
                                          : QStringLiteral("%1 s").arg(ms / 1000.0);
    qCInfo(lcMain).noquote() << QStringLiteral("registration check: registrar %1 %2; the "
                                               "registration is renewed every %3 instead")
                                    .arg(settings_.rDOMAIN, why, every);
}
