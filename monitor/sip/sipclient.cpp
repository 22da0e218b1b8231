#include "monitor/sip/sipclient.h"

#include "common/textfile.h"
#include "common/timers.h"
#include "monitor/sip/sipdigest.h"
#include "monitor/sip/sipparse.h"

#include <QHostInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSip, "ringwatch.sip")

namespace {

std::optional<QHostAddress> IPv4Literal(const QString& host) {
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address;
    return std::nullopt;
}

} // namespace

SipClient::SipClient(OfferMemory& memory, QObject* parent)
    : QObject(parent), pCALLID(NewCallId()), pTAG(NewTag()), memory_(memory) {
    timer2_.setSingleShot(true);
    timer2_.setTimerType(Qt::PreciseTimer); // its remaining time is read as it is
    timer2_.setInterval(kFirstRenewalMs);
    connect(&timer2_, &QTimer::timeout, this, &SipClient::renewalDue);
    connect(&listener_, &SipListener::datagramReceived, this, &SipClient::SIP_UDPSVUDPRead);
}

void SipClient::SetPorts(quint16 listenPort, quint16 routerPort) {
    listenPort_ = listenPort;
    routerPort_ = routerPort;
}

QString SipClient::Fill(RegisterKind kind, const std::optional<QString>& authorization) {
    SipRequestValues values;
    values.server = account_.server;
    values.client = sClientIP;
    values.callId = pCALLID;
    values.tag = pTAG;
    values.extension = account_.extension;
    values.srcPort = ListenPort();
    values.agent = account_.agent;
    values.cseq = CSeq_No;
    return FillPlaceholders(RegisterTemplate(kind), values, authorization);
}

void SipClient::SendToRouter(const QString& text, const QString& what,
                             const std::function<void()>& sent, bool tellUser) {
    if (router_.isNull()) {
        if (const auto literal = IPv4Literal(account_.server))
            router_ = *literal;
    }
    if (!router_.isNull()) {
        Transmit(text, what, sent, tellUser);
        return;
    }
    // A name: looked up on Qt's resolver threads; the request waits (a newer one replaces it).
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    waiting_ = Waiting{text, what, sent, tellUser};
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
            Transmit(waiting.text, waiting.what, waiting.sent, waiting.tellUser);
            return;
        }
    ReportFailure(waiting.what,
                  info.error() != QHostInfo::NoError
                      ? info.errorString()
                      : QStringLiteral("%1: no IPv4 address").arg(account_.server),
                  waiting.tellUser);
}

void SipClient::Transmit(const QString& text, const QString& what,
                         const std::function<void()>& sent, bool tellUser) {
    buf = text.toUtf8();
    QString error;
    if (!listener_.Send(buf, router_, routerPort_, &error)) {
        ReportFailure(what, error, tellUser);
        return;
    }
    emit traffic(text);
    if (sent)
        sent();
}

void SipClient::ReportFailure(const QString& what, const QString& error, bool tellUser) {
    qCWarning(lcSip).noquote() << what << error;
    if (tellUser)
        emit failed(error);
}

void SipClient::LogIn(const SipAccount& account) {
    account_ = account;
    sClientIP = account.localAddress;
    // A request still waiting for an earlier lookup belongs to an exchange that this log-in
    // replaces; the address is looked up afresh: the router's name may point elsewhere now.
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
    waiting_.reset();
    router_ = QHostAddress();
    listener_.Stop();
    QString error;
    if (!listener_.Start(listenPort_, &error)) {
        ReportFailure(QStringLiteral("log-in: cannot listen on UDP port %1:").arg(listenPort_),
                      error);
        return;
    }
    ShowConnectionState(false);
    CSeq_No = 1;
    SendToRouter(Fill(RegisterKind::Register),
                 QStringLiteral("log-in: cannot send to %1:").arg(account_.server),
                 [this] { Respo_Mode = kRegisterSent; });
}

void SipClient::LogOut() {
    ShowConnectionState(false);
    ++CSeq_No;
    SendToRouter(Fill(RegisterKind::Unregister),
                 QStringLiteral("log-out: cannot send to %1:").arg(account_.server),
                 [this] { Respo_Mode = kUnregisterSent; });
}

void SipClient::ShowConnectionState(bool connected) {
    if (connected != connected_)
        qCInfo(lcSip).noquote() << (connected ? "logged in to" : "not logged in to")
                                << account_.server;
    connected_ = connected;
    emit connectionStateChanged(connected);
}

void SipClient::SIP_UDPSVUDPRead(const QString& text) {
    emit traffic(text);
    if (text.isEmpty())
        return;
    const QStringList lines = SplitTextLines(text);
    const int status = SipStatusCode(text);
    if (text.at(0) == u'I') {
        HandleCallOffer(lines);
        return;
    }
    if (text.at(0) != u'S')
        return;
    switch (Respo_Mode) {
    case kRegisterSent:
        HandleRegisterChallenge(status, lines);
        break;
    case kRegisterAuthSent:
        HandleRegisterResult(status);
        break;
    case kUnregisterSent:
        HandleUnregisterChallenge(status, lines);
        break;
    case kUnregisterAuthSent:
        HandleUnregisterResult(status);
        break;
    case kDone:
        HandleCallOffer(lines);
        break;
    default:
        break;
    }
}

void SipClient::HandleRegisterChallenge(int status, const QStringList& lines) {
    if (status == 401) {
        SendAuthorizedRegister(RegisterKind::RegisterAuth, kRegisterAuthSent, lines);
        return;
    }
    ShowConnectionState(false);
    qCWarning(lcSip) << "log-in refused with status" << status;
    emit loginRefused(QStringLiteral("【%1】ログインに失敗しました。").arg(status));
}

void SipClient::HandleRegisterResult(int status) {
    if (status == 200) {
        Respo_Mode = kDone;
        SetTimerInterval(timer2_, kRenewalMs);
        EnableTimer(timer2_);
        ShowConnectionState(true);
        return;
    }
    qCWarning(lcSip) << "log-in authentication refused with status" << status;
    ShowConnectionState(false);
    emit loginRefused(QStringLiteral("【%1】ログイン認証に失敗しました。").arg(status));
}

void SipClient::HandleUnregisterChallenge(int status, const QStringList& lines) {
    if (status == 401) {
        SendAuthorizedRegister(RegisterKind::UnregisterAuth, kUnregisterAuthSent, lines);
        return;
    }
    ShowConnectionState(false);
    emit logoutRefused();
}

void SipClient::HandleUnregisterResult(int status) {
    if (status == 200) {
        Respo_Mode = kDone;
        EnableTimer(timer2_);
    }
    ShowConnectionState(false);
}

void SipClient::SendAuthorizedRegister(RegisterKind kind, int nextState, const QStringList& lines) {
    ++CSeq_No;
    Respo_Mode = nextState;

    const auto authLine = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("WWW-Authenticate"));
    });
    if (authLine == lines.end()) {
        qCWarning(lcSip) << "challenge without WWW-Authenticate; nothing sent";
        return;
    }
    QString whole;
    for (const QString& line : lines)
        whole += line + QStringLiteral("\r\n");

    const QString realm = GetAuthParam(QStringLiteral("realm"), whole);
    QString uri = GetAuthParam(QStringLiteral("domain"), *authLine);
    if (uri.isEmpty())
        uri = account_.server;
    if (uri.left(4).toUpper() != QLatin1String("SIP:"))
        uri.prepend(QStringLiteral("sip:"));
    const QString qop = GetAuthParam(QStringLiteral("qop"), *authLine);
    const QString nonce = GetAuthParam(QStringLiteral("nonce"), *authLine);
    const QString& userId = account_.userId;
    const QString& password = account_.password;
    const QString method = QStringLiteral("REGISTER");
    const QString response = qop == QLatin1String("auth")
                                 ? DigestResponseQop(userId, realm, password, nonce, method, uri)
                                 : DigestResponse(userId, realm, password, nonce, method, uri);
    const QString opaque = GetAuthParam(QStringLiteral("opaque"), whole);

    const QString authorization =
        BuildAuthorization(userId, realm, nonce, uri, response, opaque, qop);
    // A failed answer ends the handling of this reply only: said on standard error, no box.
    SendToRouter(Fill(kind, authorization), QStringLiteral("cannot answer the challenge:"), {},
                 false);
}

void SipClient::HandleCallOffer(const QStringList& lines) {
    // The router repeats an unanswered offer with identical text: one offer, one call event.
    QString offer;
    for (const QString& line : lines)
        offer += line + QStringLiteral("\r\n");
    if (offer == memory_.LastOffer())
        return;
    memory_.RememberOffer(offer);

    QString myNo;
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("To:")))
            myNo = GetHeaderValue(QStringLiteral("To: "), line);

    for (const QString& line : lines) {
        if (!line.contains(QStringLiteral("From:")))
            continue;
        emit callOffered(GetHeaderValue(QStringLiteral("From: "), line), myNo);
        return;
    }
}
