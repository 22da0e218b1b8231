#include "monitor/sip/sipclient.h"

#include "common/timers.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

// Debug lines (each retry, each failed retransmission) only with
// QT_LOGGING_RULES="ringwatch.sip.debug=true".
Q_LOGGING_CATEGORY(lcSip, "ringwatch.sip", QtInfoMsg)

namespace {

const QString kRegister = QStringLiteral("REGISTER");

std::optional<QHostAddress> IPv4Literal(const QString& host) {
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address;
    return std::nullopt;
}

bool IsSuccess(int status) {
    return status >= 200 && status < 300;
}

// The contacts of a Contact value: split at the commas outside quotes and angle brackets.
QStringList SplitContacts(const QString& value) {
    QStringList contacts;
    QString current;
    bool quoted = false;
    int depth = 0;
    for (const QChar c : value) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'<')
            ++depth;
        else if (!quoted && c == u'>')
            depth = qMax(0, depth - 1);
        if (c == u',' && !quoted && depth == 0) {
            contacts.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        contacts.append(current.trimmed());
    return contacts;
}

// The expires parameter of one contact (after its address); -1 when it has none.
int ContactExpires(const QString& contact) {
    const qsizetype close = contact.lastIndexOf(u'>');
    const QString params = close < 0 ? contact.section(u';', 1) : contact.mid(close + 1);
    for (const QString& param : params.split(u';', Qt::SkipEmptyParts)) {
        if (param.section(u'=', 0, 0)
                .trimmed()
                .compare(QLatin1String("expires"), Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int seconds = param.section(u'=', 1).trimmed().toInt(&ok);
        if (ok)
            return seconds;
    }
    return -1;
}

QString RandomBranch() {
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

SipClient::SipClient(OfferMemory& memory, QObject* parent)
    : QObject(parent), pCALLID(NewCallId()), pTAG(NewTag()), offers_(memory) {
    timer2_.setSingleShot(true);
    timer2_.setTimerType(Qt::PreciseTimer); // its remaining time is read as it is
    timer2_.setInterval(kFirstRenewalMs);
    connect(&timer2_, &QTimer::timeout, this, &SipClient::renewalDue);
    retransmit_.setSingleShot(true);
    connect(&retransmit_, &QTimer::timeout, this, &SipClient::Retransmit);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SipClient::retryDue);
    probeTimer_.setSingleShot(true);
    connect(&probeTimer_, &QTimer::timeout, this, [this] {
        if (!probe_)
            return;
        const qint64 left = timing.t2Ms - probe_->age.elapsed();
        if (left <= 0) {
            probe_.reset();
            emit probeAnswered(false);
            return;
        }
        SendProbe();
        probe_->intervalMs = qMin(probe_->intervalMs * 2, timing.t2Ms);
        probeTimer_.start(int(qBound<qint64>(1, qint64(probe_->intervalMs), left)));
    });
    connect(&listener_, &SipListener::datagramReceived, this, &SipClient::SIP_UDPSVUDPRead);
}

void SipClient::SetPorts(quint16 listenPort, quint16 routerPort) {
    listenPort_ = listenPort;
    routerPort_ = routerPort;
}

QString SipClient::Fill(RegisterKind kind, bool proxy,
                        const std::optional<QString>& authorization) {
    SipRequestValues values;
    values.server = account_.server;
    values.client = sClientIP;
    values.callId = pCALLID;
    values.tag = pTAG;
    values.extension = account_.extension;
    values.srcPort = ListenPort();
    values.agent = account_.agent;
    values.cseq = CSeq_No;
    return FillPlaceholders(RegisterTemplate(kind, proxy), values, authorization);
}

// ---- sending ----

void SipClient::SendToRouter(const QString& text, const QString& what,
                             const std::function<void()>& sent, bool tellUser,
                             const std::function<void()>& unsent) {
    if (router_.isNull()) {
        if (const auto literal = IPv4Literal(account_.server))
            router_ = *literal;
    }
    if (!router_.isNull()) {
        Transmit(text, what, sent, tellUser, unsent);
        return;
    }
    // A name: looked up on Qt's resolver threads; the request waits (a newer one replaces it;
    // the older lookup runs out and its result is passed over: LookedUp knows its id).
    waiting_ = Waiting{text, what, sent, tellUser, unsent};
    lookupId_ = QHostInfo::lookupHost(account_.server, this, &SipClient::LookedUp);
}

void SipClient::LookedUp(const QHostInfo& info) {
    if (info.lookupId() != lookupId_ || !waiting_)
        return;
    lookupId_ = -1;
    const Waiting waiting = *waiting_;
    waiting_.reset();
    for (const QHostAddress& candidate : info.addresses())
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            router_ = candidate;
            Transmit(waiting.text, waiting.what, waiting.sent, waiting.tellUser, waiting.unsent);
            return;
        }
    ReportFailure(waiting.what,
                  info.error() != QHostInfo::NoError
                      ? info.errorString()
                      : QStringLiteral("%1: no IPv4 address").arg(account_.server),
                  waiting.tellUser);
    if (waiting.unsent)
        waiting.unsent();
}

void SipClient::Transmit(const QString& text, const QString& what,
                         const std::function<void()>& sent, bool tellUser,
                         const std::function<void()>& unsent) {
    buf = text.toUtf8();
    QString error;
    if (!listener_.Send(buf, router_, routerPort_, &error)) {
        ReportFailure(what, error, tellUser);
        if (unsent)
            unsent();
        return;
    }
    emit traffic(text, true);
    if (sent)
        sent();
}

void SipClient::ReportFailure(const QString& what, const QString& error, bool tellUser) {
    // Said once: the attempts after the first of a log-in fail quietly (the state says it).
    if (tellUser)
        qCWarning(lcSip).noquote() << what << error;
    else
        qCDebug(lcSip).noquote() << what << error;
    if (tellUser)
        emit failed(error);
}

void SipClient::Start(Outgoing request, const QString& what, bool tellUser) {
    outstanding_ = std::move(request);
    outstanding_->age.start(); // the transaction's time counts from now, sent or not
    retransmit_.start(timing.transactionMs);
    const std::function<void()> sent = outstanding_->sent;
    const qint64 cseq = outstanding_->cseq;
    SendToRouter(
        outstanding_->text, what,
        [this, sent, cseq] {
            if (!outstanding_ || outstanding_->cseq != cseq)
                return;
            outstanding_->sentOnce = true;
            outstanding_->intervalMs = timing.t1Ms;
            retransmit_.start(timing.t1Ms);
            if (sent)
                sent();
        },
        tellUser,
        [this, cseq] {
            // A log-in that could not even be sent is tried again, as one that got no answer.
            if (!outstanding_ || outstanding_->cseq != cseq)
                return;
            const bool logIn = outstanding_->logIn;
            outstanding_.reset();
            if (logIn)
                ScheduleRetry(Phase::NoAnswer, 0);
        });
}

void SipClient::Retransmit() {
    if (!outstanding_)
        return;
    const qint64 left = timing.transactionMs - outstanding_->age.elapsed();
    if (left <= 0) {
        TransactionTimedOut();
        return;
    }
    if (!outstanding_->sentOnce) {
        retransmit_.start(int(left)); // still waiting for the router's address
        return;
    }
    Transmit(outstanding_->text, QStringLiteral("retransmission failed:"), {}, false, {});
    outstanding_->intervalMs = qMin(outstanding_->intervalMs * 2, timing.t2Ms);
    retransmit_.start(int(qBound<qint64>(1, qint64(outstanding_->intervalMs), left)));
}

void SipClient::TransactionTimedOut() {
    const bool logIn = outstanding_ && outstanding_->logIn;
    outstanding_.reset();
    qCDebug(lcSip).noquote() << "no answer from" << account_.server;
    if (logIn)
        ScheduleRetry(Phase::NoAnswer, 0);
}

// ---- log-in, retries, log-out ----

void SipClient::LogIn(const SipAccount& account, bool tellUser) {
    account_ = account;
    series_ = true;
    tellUser_ = tellUser;
    renewing_ = false;
    attempts_ = 0;
    retry_.stop();
    SetPhase(Phase::LoggingIn);
    Begin();
}

void SipClient::Renew(const SipAccount& account) {
    if (!connected_) {
        LogIn(account, false);
        return;
    }
    account_ = account;
    series_ = true;
    tellUser_ = false;
    renewing_ = true;
    attempts_ = 0;
    retry_.stop();
    Begin();
}

void SipClient::Retry(const SipAccount& account) {
    if (!series_)
        return;
    account_ = account;
    retry_.stop();
    Begin();
}

void SipClient::Begin() {
    sClientIP = account_.localAddress;
    // A request still waiting for an earlier lookup belongs to an exchange that this attempt
    // replaces; the address is looked up afresh: the router's name may point elsewhere now.
    // (An aborted lookup would leak Qt's slot object, so the old one just runs out.)
    lookupId_ = -1;
    waiting_.reset();
    router_ = QHostAddress();
    outstanding_.reset();
    retransmit_.stop();
    challengesAnswered_ = 0;
    lastChallenge_ = 0;
    const bool tellUser = tellUser_ && attempts_ == 0;

    // The listener stays up across attempts and renewals: restarting it would drop what the
    // router sends meanwhile (a call offer, say).
    if (!listener_.IsActive() || (listenPort_ != 0 && listener_.BoundPort() != listenPort_)) {
        listener_.Stop();
        QString error;
        if (!listener_.Start(listenPort_, &error)) {
            ReportFailure(QStringLiteral("log-in: cannot listen on UDP port %1:").arg(listenPort_),
                          error, tellUser);
            ScheduleRetry(Phase::NoAnswer, 0);
            return;
        }
    }
    if (!renewing_)
        ShowConnectionState(false);
    ++CSeq_No;
    Outgoing request;
    request.text = Fill(RegisterKind::Register);
    request.cseq = CSeq_No;
    request.method = kRegister;
    request.callId = pCALLID + u'@' + sClientIP;
    request.logIn = true;
    request.sent = [this] { Respo_Mode = kRegisterSent; };
    Start(std::move(request), QStringLiteral("log-in: cannot send to %1:").arg(account_.server),
          tellUser);
}

void SipClient::ScheduleRetry(Phase why, int status) {
    renewing_ = false; // the renewal failed: the registration is as good as gone
    ShowConnectionState(false);
    if (!series_)
        return;
    if (retry_.isActive())
        return; // one attempt at a time
    const qint64 pause =
        qMin<qint64>(qint64(timing.firstRetryMs) << qMin(attempts_, 20), timing.longestRetryMs);
    ++attempts_;
    retry_.start(int(pause));
    SetPhase(why, why == Phase::Refused ? status : int((pause + 999) / 1000));
}

void SipClient::LogOut() {
    series_ = false;
    renewing_ = false;
    attempts_ = 0;
    retry_.stop();
    timer2_.stop(); // the user logged out: no renewal brings the registration back
    ShowConnectionState(false);
    SetPhase(Phase::Idle);
    ++CSeq_No;
    Outgoing request;
    request.text = Fill(RegisterKind::Unregister);
    request.cseq = CSeq_No;
    request.method = kRegister;
    request.callId = pCALLID + u'@' + sClientIP;
    request.sent = [this] { Respo_Mode = kUnregisterSent; };
    Start(std::move(request), QStringLiteral("log-out: cannot send to %1:").arg(account_.server));
}

void SipClient::Stop() {
    series_ = false;
    retry_.stop();
    timer2_.stop();
    retransmit_.stop();
    probeTimer_.stop();
    outstanding_.reset();
    probe_.reset();
}

void SipClient::ShowConnectionState(bool connected) {
    if (connected != connected_)
        qCInfo(lcSip).noquote() << (connected ? "logged in to" : "not logged in to")
                                << account_.server;
    connected_ = connected;
    emit connectionStateChanged(connected);
}

void SipClient::SetPhase(Phase phase, int detail) {
    phase_ = phase;
    emit phaseChanged(phase, detail);
}

void SipClient::Probe() {
    if (probe_)
        return; // the last one is still on its way
    SipRequestValues values;
    values.server = account_.server;
    values.client = sClientIP;
    values.tag = pTAG;
    values.extension = account_.extension;
    values.srcPort = ListenPort();
    values.agent = account_.agent;
    Outgoing probe;
    const QString callId = NewCallId();
    probe.text = OptionsRequest(values, callId, RandomBranch());
    probe.cseq = 1;
    probe.method = QStringLiteral("OPTIONS");
    probe.callId = callId + u'@' + sClientIP;
    probe.intervalMs = timing.t1Ms;
    probe.age.start();
    probe_ = probe;
    SendProbe();
    probeTimer_.start(timing.t1Ms);
}

void SipClient::SendProbe() {
    // Only to the address the log-in found: a lookup of its own would take the slot of a
    // log-in's request waiting for its lookup.
    if (probe_ && !router_.isNull())
        Transmit(probe_->text, QStringLiteral("router watch: cannot send to the router:"), {},
                 false, {});
}

// ---- what arrives ----

void SipClient::SIP_UDPSVUDPRead(const QString& text) {
    emit traffic(text, false);
    const SipMessage message = ParseSipMessage(text);
    if (message.isRequest) {
        // Only an INVITE offers a call; every other request is left alone, never answered.
        if (message.method == QLatin1String("INVITE"))
            HandleCallOffer(message, text);
        return;
    }
    if (message.isResponse)
        HandleResponse(message);
}

void SipClient::HandleResponse(const SipMessage& response) {
    // A reply is the waiting request's when it carries its CSeq and its Call-ID, as every
    // registrar copies them (RFC 3261 §8.2.6.2): a stray or forged datagram drives nothing.
    const QString callId = response.Header(QStringLiteral("Call-ID"));
    const auto belongsTo = [&](const Outgoing& request) {
        return response.CSeqNumber() == request.cseq &&
               response.CSeqMethod().compare(request.method, Qt::CaseInsensitive) == 0 &&
               callId == request.callId;
    };
    if (probe_ && belongsTo(*probe_)) {
        probe_.reset();
        probeTimer_.stop();
        emit probeAnswered(true); // any reply: the router is there
        return;
    }
    if (!outstanding_ || !belongsTo(*outstanding_))
        return; // nothing waits for it (a late or repeated reply, a stray one)
    if (response.status < 200) {
        outstanding_->intervalMs = timing.t2Ms; // provisional: the final reply will come
        return;
    }
    retransmit_.stop();
    outstanding_.reset();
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

void SipClient::HandleRegisterChallenge(const SipMessage& response) {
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

void SipClient::HandleRegisterResult(const SipMessage& response) {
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
        // The credentials are wrong: said once; trying again would only be refused again.
        qCWarning(lcSip) << "log-in authentication refused with status" << status;
        series_ = false;
        retry_.stop();
        timer2_.stop(); // a renewal with the same credentials would be refused as well
        SetPhase(Phase::WrongPassword, status);
        emit loginRefused(QStringLiteral("【%1】ログイン認証に失敗しました。").arg(status));
        return;
    }
    qCDebug(lcSip) << "log-in refused with status" << status;
    ScheduleRetry(Phase::Refused, status);
}

void SipClient::HandleUnregisterChallenge(const SipMessage& response) {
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

void SipClient::HandleUnregisterResult(const SipMessage& response) {
    if (IsSuccess(response.status))
        Respo_Mode = kDone;
    ShowConnectionState(false);
}

void SipClient::Registered(const SipMessage& response) {
    Respo_Mode = kDone;
    series_ = false;
    renewing_ = false;
    attempts_ = 0;
    retry_.stop();
    // Renewed at the latest after the renewal interval, sooner at half the granted expiry.
    int interval = timing.renewalMs;
    const int granted = GrantedExpiry(response);
    if (granted > 0)
        interval = int(qMin<qint64>(interval, qint64(granted) * 1000 / 2));
    SetTimerInterval(timer2_, qMax(interval, 1));
    EnableTimer(timer2_);
    ShowConnectionState(true);
    SetPhase(Phase::LoggedIn);
}

int SipClient::GrantedExpiry(const SipMessage& response) const {
    const QString ours = QStringLiteral("@%1:%2").arg(sClientIP).arg(ListenPort());
    QStringList contacts;
    for (const QString& value : response.Headers(QStringLiteral("Contact")))
        contacts.append(SplitContacts(value));
    for (const QString& contact : contacts)
        if (contacts.size() == 1 || ParseNameAddr(contact).uri.contains(ours))
            if (const int seconds = ContactExpires(contact); seconds >= 0)
                return seconds;
    bool ok = false;
    const int expires = response.Header(QStringLiteral("Expires")).toInt(&ok);
    return ok ? expires : -1;
}

bool SipClient::AnswerChallenge(RegisterKind kind, int nextState, const SipMessage& reply) {
    const bool proxy = reply.status == 407;
    const auto challenge = ChooseChallenge(reply.Headers(
        proxy ? QStringLiteral("Proxy-Authenticate") : QStringLiteral("WWW-Authenticate")));
    if (!challenge) {
        qCDebug(lcSip) << "no Digest MD5 challenge in the reply; nothing sent";
        return false;
    }
    QString uri = challenge->domain.isEmpty() ? account_.server : challenge->domain;
    if (uri.left(4).toUpper() != QLatin1String("SIP:"))
        uri.prepend(QStringLiteral("sip:"));
    const QString qop = challenge->OffersAuth() ? QStringLiteral("auth") : QString();
    if (challenge->nonce != nonce_) {
        nonce_ = challenge->nonce;
        nonceCount_ = 0;
    }
    const QString nonceCount = QStringLiteral("%1").arg(++nonceCount_, 8, 16, QLatin1Char('0'));
    const QString clientNonce = NewClientNonce();
    const QString& userId = account_.userId;
    const QString& password = account_.password;
    const QString response =
        qop.isEmpty()
            ? DigestResponse(userId, challenge->realm, password, challenge->nonce, kRegister, uri)
            : DigestResponseQop(userId, challenge->realm, password, challenge->nonce, kRegister,
                                uri, clientNonce, nonceCount);
    const QString authorization =
        BuildAuthorization(userId, challenge->realm, challenge->nonce, uri, response,
                           challenge->opaque, qop, clientNonce, nonceCount);
    ++challengesAnswered_;
    lastChallenge_ = reply.status;
    ++CSeq_No;
    Respo_Mode = nextState;
    Outgoing request;
    request.text = Fill(kind, proxy, authorization);
    request.cseq = CSeq_No;
    request.method = kRegister;
    request.callId = pCALLID + u'@' + sClientIP;
    request.logIn = kind == RegisterKind::RegisterAuth;
    // A failed answer ends the handling of this reply only: said on standard error, no box.
    Start(std::move(request), QStringLiteral("cannot answer the challenge:"), false);
    return true;
}

void SipClient::HandleCallOffer(const SipMessage& offer, const QString& text) {
    // The router repeats an unanswered offer: one offer, one call event, also when two calls
    // ring at once and their repetitions interleave.
    if (offers_.SeenBefore(RecentOffers::Key(offer, text)))
        return;
    if (offer.Has(QStringLiteral("From")))
        emit callOffered(PartyNumber(offer.Header(QStringLiteral("From"))),
                         PartyNumber(offer.Header(QStringLiteral("To"))));
    offers_.Persist(); // after the call was handled (the connection is direct)
}
