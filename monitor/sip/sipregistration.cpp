#include "monitor/sip/sipregistration.h"

#include "common/clock.h"
#include "common/logging.h"
#include "common/statelines.h"
#include "common/timers.h"
#include "monitor/sip/grantedexpiry.h"
#include "monitor/sip/siptransport.h"

namespace {

const QString kRegister = QStringLiteral("REGISTER");

bool IsSuccess(int status) {
    return status >= 200 && status < 300;
}

} // namespace

SipRegistration::SipRegistration(SipTransport& transport, QObject* parent)
    : QObject(parent), pCALLID(NewCallId()), pTAG(NewTag()), transport_(transport),
      register_(transport) {
    timer2_.setSingleShot(true);
    timer2_.setTimerType(Qt::PreciseTimer); // its remaining time is read as it is
    timer2_.setInterval(kFirstRenewalMs);
    connect(&timer2_, &QTimer::timeout, this, &SipRegistration::renewalDue);
    connect(&attempts_, &LoginAttempts::due, this, &SipRegistration::retryDue);
    connect(&register_, &SipTransaction::sent, this, [this] { Respo_Mode = registerNextState_; });
    connect(&register_, &SipTransaction::sendFailed, this, &SipRegistration::RegisterSendFailed);
    connect(&register_, &SipTransaction::timedOut, this, &SipRegistration::RegisterTimedOut);
}

void SipRegistration::NextRegister(RegisterKind kind, int nextState, const QString& what,
                                   bool tellUser, bool proxy,
                                   const std::optional<QString>& authorization) {
    ++CSeq_No;
    SipRequestValues values;
    values.server = account_.server;
    values.client = sClientIP;
    values.callId = pCALLID;
    values.tag = pTAG;
    values.extension = account_.extension;
    values.srcPort = transport_.ListenPort();
    values.agent = account_.agent;
    values.cseq = CSeq_No;
    registerLogIn_ = kind == RegisterKind::Register || kind == RegisterKind::RegisterAuth;
    registerNextState_ = nextState;
    registerWhat_ = what;
    registerTellUser_ = tellUser;
    register_.t1Ms = timing.t1Ms;
    register_.t2Ms = timing.t2Ms;
    // A renewal that gets no answer is given up when the registration it renews runs out: past
    // that the registrar no longer has it, whatever this side still shows.
    int timeoutMs = timing.transactionMs;
    if (renewing_ && registeredUntilMs_ > 0)
        timeoutMs =
            int(qMin<qint64>(timeoutMs, qMax<qint64>(1000, registeredUntilMs_ - MonotonicMs())));
    register_.Start({FillPlaceholders(RegisterTemplate(kind, proxy), values, authorization),
                     CSeq_No, kRegister, pCALLID + u'@' + sClientIP},
                    timeoutMs, true);
}

void SipRegistration::RegisterSendFailed(const QString& error, bool ended) {
    if (!ended) {
        qCDebug(lcSip).noquote() << "retransmission failed:" << error;
        return;
    }
    ReportFailure(registerWhat_, error, registerTellUser_);
    // A log-in that could not even be sent is tried again, as one that got no answer.
    if (registerLogIn_)
        ScheduleRetry(Phase::NoAnswer, 0);
}

void SipRegistration::RegisterTimedOut() {
    qCDebug(lcSip).noquote() << "no answer from" << account_.server;
    if (registerLogIn_)
        ScheduleRetry(Phase::NoAnswer, 0);
}

void SipRegistration::ReportFailure(const QString& what, const QString& error, bool tellUser) {
    // Reported once: the attempts after the first of a log-in fail quietly (the state says it).
    if (tellUser)
        emit failed(what, error);
    else
        qCDebug(lcSip).noquote() << what << error;
}

void SipRegistration::LogIn(const SipAccount& account, bool tellUser) {
    account_ = account;
    attempts_.Begin(tellUser);
    renewing_ = false;
    SetPhase(Phase::LoggingIn);
    Begin();
}

void SipRegistration::Renew(const SipAccount& account) {
    if (!connected_) {
        LogIn(account, false);
        return;
    }
    account_ = account;
    attempts_.Begin(false);
    renewing_ = true;
    Begin();
}

void SipRegistration::Retry(const SipAccount& account) {
    if (!attempts_.Trying())
        return;
    account_ = account;
    attempts_.TakeNext();
    emit retryBegun();
    Begin();
}

void SipRegistration::Begin() {
    sClientIP = account_.localAddress;
    // A request still waiting for an earlier lookup belongs to an exchange that this attempt
    // replaces; the address is looked up afresh: the router's name may point elsewhere now.
    transport_.SetRouter(account_.server);
    register_.Stop();
    challengesAnswered_ = 0;
    lastChallenge_ = 0;
    attempts_.firstPauseMs = timing.firstRetryMs;
    attempts_.longestPauseMs = timing.longestRetryMs;
    const bool tellUser = attempts_.TellUser();
    QString error;
    if (!transport_.Listen(&error)) {
        ReportFailure(
            QStringLiteral("log-in: cannot listen on UDP port %1:").arg(transport_.ListenPort()),
            error, tellUser);
        ScheduleRetry(Phase::NoAnswer, 0);
        return;
    }
    if (!renewing_)
        ShowConnectionState(false);
    NextRegister(RegisterKind::Register, kRegisterSent,
                 QStringLiteral("log-in: cannot send to %1:").arg(account_.server), tellUser);
}

void SipRegistration::ScheduleRetry(Phase why, int status) {
    renewing_ = false; // the renewal failed: the registration is as good as gone
    ShowConnectionState(false);
    const qint64 pause = attempts_.ScheduleNext();
    if (pause < 0)
        return;
    SetPhase(why, why == Phase::Refused ? status : int((pause + 999) / 1000));
}

void SipRegistration::LogOut() {
    attempts_.End();
    renewing_ = false;
    timer2_.stop(); // the user logged out: no renewal brings the registration back
    ShowConnectionState(false);
    SetPhase(Phase::Idle);
    NextRegister(RegisterKind::Unregister, kUnregisterSent,
                 QStringLiteral("log-out: cannot send to %1:").arg(account_.server), true);
}

void SipRegistration::Stop() {
    attempts_.End();
    timer2_.stop();
    register_.Stop();
}

void SipRegistration::StopTrying() {
    attempts_.End();
    register_.Stop();
    renewing_ = false;
    ShowConnectionState(false);
    SetPhase(Phase::Idle);
}

void SipRegistration::ShowConnectionState(bool connected) {
    // A log-in to another router ends the registration with the one before: its name is said.
    if (connected && !connected_)
        loggedInTo_ = account_.server;
    if (connected != connected_)
        SayState(lcSip, (connected ? QStringLiteral("logged in to ")
                                   : QStringLiteral("not logged in to ")) +
                            loggedInTo_);
    connected_ = connected;
    emit connectionStateChanged(connected);
}

void SipRegistration::SetPhase(Phase phase, int detail) {
    phase_ = phase;
    emit phaseChanged(phase, detail);
}

void SipRegistration::HandleResponse(const SipMessage& response) {
    if (!register_.Matches(response))
        return; // nothing waits for it (a late or repeated reply, a stray or forged one)
    if (response.status < 200) {
        register_.Provisional(); // the final reply will come
        return;
    }
    register_.Stop();
    switch (Respo_Mode) {
    case kRegisterSent:
        HandleRegisterChallenge(response);
        break;
    case kRegisterAuthSent:
        HandleRegisterResult(response);
        break;
    case kUnregisterSent:
        HandleUnregisterChallenge(response);
        break;
    case kUnregisterAuthSent:
        HandleUnregisterResult(response);
        break;
    default:
        break;
    }
}

void SipRegistration::HandleRegisterChallenge(const SipMessage& response) {
    const int status = response.status;
    if (IsSuccess(status)) {
        Registered(response); // a registrar that asks for no credentials
        return;
    }
    if ((status == 401 || status == 407) &&
        AnswerChallenge(RegisterKind::RegisterAuth, kRegisterAuthSent, response))
        return;
    qCDebug(lcSip) << "log-in refused with status" << status;
    ScheduleRetry(Phase::Refused, status);
}

void SipRegistration::HandleRegisterResult(const SipMessage& response) {
    const int status = response.status;
    if (IsSuccess(status)) {
        Registered(response);
        return;
    }
    if (status == 401 || status == 407) {
        // A challenge again is an answer to take, not refused credentials, when its nonce went
        // stale or another party asks (a proxy, then the registrar); a few per attempt at most.
        const auto challenge =
            ChooseChallenge(response.Headers(status == 407 ? QStringLiteral("Proxy-Authenticate")
                                                           : QStringLiteral("WWW-Authenticate")));
        const bool another = status != lastChallenge_;
        if (challenge && (challenge->stale || another) && challengesAnswered_ < kMostChallenges &&
            AnswerChallenge(RegisterKind::RegisterAuth, kRegisterAuthSent, response))
            return;
        if (challenge && (challenge->stale || another)) {
            ScheduleRetry(Phase::Refused, status);
            return;
        }
    }
    ShowConnectionState(false);
    if (status == 401 || status == 403 || status == 407) {
        // The credentials are wrong: reported once; trying again would only be refused again.
        qCWarning(lcSip) << "log-in authentication refused with status" << status;
        attempts_.End();
        timer2_.stop(); // a renewal with the same credentials would be refused as well
        SetPhase(Phase::WrongPassword, status);
        emit credentialsRefused(status);
        return;
    }
    qCDebug(lcSip) << "log-in refused with status" << status;
    ScheduleRetry(Phase::Refused, status);
}

void SipRegistration::HandleUnregisterChallenge(const SipMessage& response) {
    const int status = response.status;
    if ((status == 401 || status == 407) &&
        AnswerChallenge(RegisterKind::UnregisterAuth, kUnregisterAuthSent, response))
        return;
    if (IsSuccess(status)) {
        Respo_Mode = kDone;
        ShowConnectionState(false);
        return;
    }
    ShowConnectionState(false);
    emit logoutRefused();
}

void SipRegistration::HandleUnregisterResult(const SipMessage& response) {
    if (IsSuccess(response.status))
        Respo_Mode = kDone;
    ShowConnectionState(false);
}

void SipRegistration::Registered(const SipMessage& response) {
    Respo_Mode = kDone;
    attempts_.End();
    renewing_ = false;
    // Renewed at the latest after the renewal interval, sooner at half the granted expiry.
    int interval = timing.renewalMs;
    const int granted = GrantedExpiry(
        response, QStringLiteral("@%1:%2").arg(sClientIP).arg(transport_.ListenPort()));
    if (granted > 0)
        interval = int(qMin<qint64>(interval, qint64(granted) * 1000 / 2));
    registeredUntilMs_ = granted > 0 ? MonotonicMs() + qint64(granted) * 1000 : 0;
    SetTimerInterval(timer2_, qMax(interval, 1));
    EnableTimer(timer2_);
    ShowConnectionState(true);
    SetPhase(Phase::LoggedIn);
}

bool SipRegistration::AnswerChallenge(RegisterKind kind, int nextState, const SipMessage& reply) {
    const bool proxy = reply.status == 407;
    const auto challenge = ChooseChallenge(reply.Headers(
        proxy ? QStringLiteral("Proxy-Authenticate") : QStringLiteral("WWW-Authenticate")));
    if (!challenge) {
        qCDebug(lcSip) << "no Digest MD5 challenge in the reply; nothing sent";
        return false;
    }
    const QString authorization =
        digest_.Authorization(*challenge, account_.server, account_.userId, account_.password);
    ++challengesAnswered_;
    lastChallenge_ = reply.status;
    // The state is the next one at once (a reply to the answer is that state's); a failed
    // answer ends the handling of this reply only, reported on standard error, no box.
    Respo_Mode = nextState;
    NextRegister(kind, nextState, QStringLiteral("cannot answer the challenge:"), false, proxy,
                 authorization);
    return true;
}
