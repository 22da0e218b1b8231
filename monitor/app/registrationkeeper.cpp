#include "monitor/app/registrationkeeper.h"

#include "common/logging.h"
#include "common/statelines.h"
#include "monitor/app/notices.h"
#include "monitor/store/settings.h"

#include <utility>

RegistrationKeeper::RegistrationKeeper(const TDM& settings, OfferMemory& offers, Notices& notices,
                                       QObject* parent)
    : QObject(parent), settings_(settings), notices_(notices), sip_(offers),
      watch_(settings, sip_.Registration(), sip_.Probe()),
      check_(settings, sip_.Registration(), sip_.Bindings()) {
    SipRegistration& r = sip_.Registration();
    connect(&r, &SipRegistration::connectionStateChanged, this,
            &RegistrationKeeper::connectionChanged);
    connect(&r, &SipRegistration::phaseChanged, this, &RegistrationKeeper::OnPhase);
    // The wait told is over: the state says the attempt goes on now (no line of its own).
    connect(&r, &SipRegistration::retryBegun, this, [this] {
        state_.secondsToNextTry = 0;
        emit stateChanged(state_);
    });
    connect(&r, &SipRegistration::renewalDue, this, [this] { Renew(false); });
    connect(&r, &SipRegistration::retryDue, this, &RegistrationKeeper::Retry);
    connect(&r, &SipRegistration::credentialsRefused, this, &RegistrationKeeper::SayRefused);
    connect(&r, &SipRegistration::logoutRefused, this,
            [this] { notices_.Say({.showSettings = true}); });
    connect(&r, &SipRegistration::failed, this, &RegistrationKeeper::SayFailed);
    connect(&watch_, &RouterWatch::routerLost, this, [this] { LogIn(CurrentAccount(), false); });
    connect(&watch_, &RouterWatch::routerBack, this, [this] {
        RefreshAdapterList();
        sip_.Registration().Retry(CurrentAccount()); // the next attempt, now
    });
    connect(&check_, &RegistrationCheck::registrationLost, this,
            [this] { LogIn(CurrentAccount(), false); });
    connect(&check_, &RegistrationCheck::refreshDue, this, [this] { Renew(false); });
    connect(&network_, &AddressWatch::changed, this, &RegistrationKeeper::NetworkChanged);
}

void RegistrationKeeper::Start(const Options& options, const QString& agent) {
    options_ = options;
    agent_ = agent;
    sip_.Transport().SetPorts(options.listenPort, options.routerPort);
    sip_.Registration().timing = options.timing;
    network_.debounceMs = options.networkSettleMs;
    RefreshAdapterList();
    sip_.Registration().ShowConnectionState(false);
}

void RegistrationKeeper::StartWatching() {
    account_ = StoredAccount();
    watch_.Start(options_.watch);
    check_.Start(options_.check);
    QString error;
    if (!network_.Start(&error))
        qCWarning(lcMain).noquote() << "network changes are not seen:" << error;
}

void RegistrationKeeper::Stop() {
    watch_.Stop();
    check_.Stop();
    sip_.Registration().Stop(); // no attempts or renewals while the end's e-mails go out
    network_.disconnect(this);
}

SipAccount RegistrationKeeper::StoredAccount() const {
    SipAccount account;
    account.server = settings_.rDOMAIN;
    account.extension = settings_.rNAISEM;
    account.userId = settings_.rUSERID;
    account.password = settings_.rPASSWD;
    account.localAddress = sClientIP_;
    account.agent = agent_;
    return account;
}

SipAccount RegistrationKeeper::CurrentAccount() const {
    SipAccount account = account_;
    account.localAddress = sClientIP_;
    return account;
}

void RegistrationKeeper::LogIn() {
    LogIn(StoredAccount());
}

void RegistrationKeeper::LogIn(const SipAccount& account, bool tellUser) {
    account_ = account;
    // Whatever the caller's account holds, the server and the agent are replaced here. Its local
    // address is taken over, but only until the next RefreshAdapterList puts the chosen adapter's
    // in its place.
    account_.server = settings_.rDOMAIN;
    account_.agent = agent_;
    sClientIP_ = account.localAddress;
    sip_.Registration().LogIn(account_, tellUser);
}

void RegistrationKeeper::LogOut() {
    if (!IsTrying()) {
        sip_.Registration().LogOut();
        return;
    }
    sip_.Registration().StopTrying();
    notices_.Say({.severity = Notice::Severity::Status,
                  .text = QStringLiteral("再接続を中止しました"),
                  .logLine = QStringLiteral("the log-in attempts were stopped"),
                  .category = &lcMain});
}

void RegistrationKeeper::RetryNow() {
    if (!IsTrying())
        return;
    qCInfo(lcMain).noquote() << "trying now, as asked";
    RefreshAdapterList();
    sip_.Registration().Retry(CurrentAccount());
}

void RegistrationKeeper::SettingsStored(const QString& localAddress) {
    const SipAccount before = account_;
    sClientIP_ = localAddress;
    account_ = StoredAccount();
    if (!IsConnected()) {
        Renew(true);
        return;
    }
    // Logged in with other values than those stored now: logged in again with the new ones.
    if (before.server != account_.server || before.extension != account_.extension ||
        before.userId != account_.userId || before.password != account_.password ||
        before.localAddress != account_.localAddress) {
        qCInfo(lcMain).noquote() << "the settings changed; logging in with them";
        LogIn(account_, true);
    }
}

void RegistrationKeeper::Renew(bool tellUser) {
    RefreshAdapterList();
    // The pending renewal is dropped before either path starts its own request. A renewal the user
    // asked for becomes a full log-in that reports failures, a timed one goes quietly through the
    // registration's Renew.
    sip_.Registration().StopRenewal();
    if (tellUser) {
        LogIn(CurrentAccount(), true);
        return;
    }
    account_ = CurrentAccount();
    sClientIP_ = account_.localAddress;
    sip_.Registration().Renew(account_); // a registration that is up stays up meanwhile
}

void RegistrationKeeper::Retry() {
    RefreshAdapterList(); // the network may have come up meanwhile
    sip_.Registration().Retry(CurrentAccount());
}

void RegistrationKeeper::NetworkChanged() {
    // Copied before the refresh, which overwrites both adapters_ and sClientIP_; the old address
    // is needed below to tell whether ours moved.
    const AdapterList before = adapters_;
    RefreshAdapterList();
    if (adapters_.addresses == before.addresses && adapters_.chosen == before.chosen)
        return; // a link blinked, the addresses are as they were
    if (sip_.Registration().Trying()) {
        qCInfo(lcMain).noquote() << "the network changed; trying now from" << sClientIP_;
        // With an attempt already under way or waiting, the retry is made even if our own address
        // is the same, since another change may have opened the route.
        sip_.Registration().Retry(CurrentAccount()); // the next attempt, now
    } else if (IsConnected() && sClientIP_ != before.ChosenAddress()) {
        qCInfo(lcMain).noquote() << "the network changed; logging in from" << sClientIP_;
        LogIn(CurrentAccount(), false);
    }
}

void RegistrationKeeper::RefreshAdapterList() {
    AdapterList now = ListAdapters(settings_.rADAPTER_MAC);
    // Compared before the move below, which empties the new list.
    const bool changed = now.addresses != adapters_.addresses || now.macs != adapters_.macs ||
                         now.chosen != adapters_.chosen;
    adapters_ = std::move(now);
    sClientIP_ = adapters_.ChosenAddress();
    if (changed) // the window's choice (maybe unsaved) stays while the list is the same
        emit adaptersChanged();
}

void RegistrationKeeper::OnPhase(SipRegistration::Phase phase, int detail) {
    using Phase = SipRegistration::Phase;
    RegistrationState state;
    state.phase = phase;
    state.router = settings_.rDOMAIN;
    state.extension = sip_.Registration().Account().extension;
    if (phase == Phase::NoAnswer)
        state.secondsToNextTry = detail;
    if (phase == Phase::Refused) // when the next attempt comes, as for no answer
        state.secondsToNextTry =
            int((sip_.Registration().RetryTimer().remainingTime() + 999) / 1000);
    if (phase == Phase::Refused || phase == Phase::WrongPassword)
        state.refusalCode = detail;
    // One line a change, not one a retry.
    const QString line = RegistrationStateLine(state);
    if (phase != state_.phase && !line.isEmpty())
        SayState(lcMain, line);
    state_ = state;
    emit stateChanged(state_);
}

void RegistrationKeeper::SayRefused(int status) {
    // The SIP client's own line said it on standard error, before the state changed.
    // A challenge again after the answer: the router took neither the user ID nor the password.
    const bool credentials = status == 401 || status == 407;
    notices_.Say({.severity = Notice::Severity::Warning,
                  .text = QStringLiteral("【%1】ログイン認証に失敗しました。").arg(status) +
                          (credentials ? QStringLiteral("\nユーザIDかパスワードが違います。"
                                                        "ルーターに設定されているものを確かめて"
                                                        "ください。")
                                       : QString()),
                  .showSettings = true});
}

void RegistrationKeeper::SayFailed(const QString& what, const QString& error) {
    notices_.Say({.severity = Notice::Severity::Error,
                  .text = error,
                  .logLine = what + u' ' + error,
                  .category = &lcSip});
}
