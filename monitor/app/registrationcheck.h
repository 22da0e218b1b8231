#pragma once

#include "monitor/sip/bindingquery.h"

#include <QObject>
#include <QTimer>

class SipRegistration;
class TDM;

// The registration checked with the registrar now and then, for a registrar that forgets it
// while still answering (its SIP service restarted): while logged in, the registrar is asked
// every minute which contacts it holds, and a registration it no longer holds, or a registrar
// that no longer answers, means a log-in at once. A registrar that never lists ours, or does not
// take the question, is not asked again: the registration is renewed every five minutes instead
// (said once).
class RegistrationCheck : public QObject {
    Q_OBJECT
public:
    struct Options {
        int intervalMs = 60 * 1000;
        int refreshMs = 5 * 60 * 1000; // for a registrar that cannot be asked
    };

    RegistrationCheck(const TDM& settings, const SipRegistration& registration, BindingQuery& query,
                      QObject* parent = nullptr);

    void Start(const Options& options);
    void Stop();
    // Whether the registrar is asked (else the registration is renewed at the shorter pause).
    bool Asks() const { return !refreshing_; }

signals:
    // The registrar no longer holds the registration, or no longer answers: log in again.
    void registrationLost();
    // Time to renew the registration (a registrar that cannot be asked).
    void refreshDue();

private:
    void Tick();
    void Answered(BindingQuery::Answer answer);
    void RefreshInstead(const QString& why);

    const TDM& settings_;
    const SipRegistration& registration_;
    BindingQuery& query_;
    Options options_;
    QTimer timer_;
    bool listed_ = false;     // the registrar has listed ours: its answers can be trusted
    bool refreshing_ = false; // it cannot be asked; renewals instead
};
