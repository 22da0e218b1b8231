#pragma once

#include "monitor/app/registrationcheck.h"
#include "monitor/app/registrationstate.h"
#include "monitor/app/routerwatch.h"
#include "monitor/platform/addresswatch.h"
#include "monitor/platform/netenv.h"
#include "monitor/sip/sipclient.h"

#include <QObject>

class Notices;
class OfferMemory;
class TDM;

// Keeps the registration with the router up: the SIP client with the account of the last
// log-in, the local adapters, renewals and retries (from the adapter chosen now), the router
// watch, the check with the registrar and the network's changes. It reports its state as a value,
// never as text; what the user must be told goes to the notices.
class RegistrationKeeper : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 listenPort = SipClient::kListenPort;
        quint16 routerPort = SipClient::kRouterPort;
        SipRegistration::Timing timing;
        RouterWatch::Options watch;
        RegistrationCheck::Options check;
        int networkSettleMs = 1000; // a burst of network changes is one
    };

    RegistrationKeeper(const TDM& settings, OfferMemory& offers, Notices& notices,
                       QObject* parent = nullptr);

    // Start-up: ports and clock, the adapters, the state shown (not logged in).
    void Start(const Options& options, const QString& agent);
    // Then the router watch and the network's changes.
    void StartWatching();
    // The end: no more attempts, renewals or checks; nothing sent.
    void Stop();

    // Log-in with the stored settings, or with the account the window's boxes hold (the
    // router address is always the stored one). tellUser: the user asked for it, so a first
    // failure to listen or send is told.
    void LogIn();
    void LogIn(const SipAccount& account, bool tellUser = true);
    // Logged in: the de-registration. While a log-in is being tried: the attempts end (said).
    void LogOut();
    // While a log-in waits for its next attempt: the attempt now.
    void RetryNow();
    // A log-in is under way or waits for its next attempt.
    bool IsTrying() const { return !IsConnected() && sip_.Registration().Trying(); }
    // The settings were stored with this adapter's address: logs in when not logged in, and
    // again with them when logged in with other values.
    void SettingsStored(const QString& localAddress);
    void RefreshAdapterList();

    bool IsConnected() const { return sip_.Registration().IsConnected(); }
    const RegistrationState& State() const { return state_; }
    const AdapterList& Adapters() const { return adapters_; }
    QString ClientAddress() const { return sClientIP_; }
    // The account of the stored settings, with the chosen adapter's address.
    SipAccount StoredAccount() const;
    const SipClient& Sip() const { return sip_; }
    const RouterWatch& Watch() const { return watch_; }
    const RegistrationCheck& Check() const { return check_; }

signals:
    void connectionChanged(bool connected);
    void stateChanged(const RegistrationState& state);
    void adaptersChanged();

private:
    // The renewal: the adapters looked at again, a log-in of the program's own (loud when the
    // user stored the settings).
    void Renew(bool tellUser);
    void Retry();
    void OnPhase(SipRegistration::Phase phase, int detail);
    // The network changed: a log-in being retried is tried now, and a registration whose
    // address went away is renewed from the new one.
    void NetworkChanged();
    // The account of the last log-in, from the address chosen now.
    SipAccount CurrentAccount() const;
    void SayRefused(int status);
    void SayFailed(const QString& what, const QString& error);

    const TDM& settings_;
    Notices& notices_;
    SipClient sip_;
    RouterWatch watch_;
    RegistrationCheck check_;
    AddressWatch network_;
    Options options_;
    QString agent_;
    AdapterList adapters_;
    QString sClientIP_;
    SipAccount account_; // of the last log-in; renewals and the router watch use it
    RegistrationState state_;
};
