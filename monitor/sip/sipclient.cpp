#include "monitor/sip/sipclient.h"

#include "common/textfile.h"
#include "common/timers.h"
#include "monitor/shell/regstore.h"
#include "monitor/shell/settings.h"
#include "monitor/sip/sipclienthost.h"
#include "monitor/sip/sipdigest.h"
#include "monitor/sip/sipparse.h"

#include <QHostInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSip, "ringwatch.sip")

namespace {

// The router address as stored: an IPv4 literal or a host name.
bool ResolveIPv4(const QString& host, QHostAddress* address, QString* error) {
    if (address->setAddress(host) && address->protocol() == QAbstractSocket::IPv4Protocol)
        return true;
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& candidate : info.addresses())
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            *address = candidate;
            return true;
        }
    *error = info.error() != QHostInfo::NoError ? info.errorString()
                                                : QStringLiteral("%1: no IPv4 address").arg(host);
    return false;
}

} // namespace

SipClient::SipClient(TDM& dm, SipClientHost& host, QString agent, QObject* parent)
    : QObject(parent), pCALLID(NewCallId()), pTAG(NewTag()), dm_(dm), host_(host),
      agent_(std::move(agent)) {
    timer2_.setSingleShot(true);
    timer2_.setTimerType(Qt::PreciseTimer); // its remaining time is read as it is
    timer2_.setInterval(kFirstRenewalMs);
    connect(&timer2_, &QTimer::timeout, this, &SipClient::Timer2Timer);
    connect(&listener_, &SipListener::datagramReceived, this, &SipClient::SIP_UDPSVUDPRead);
}

void SipClient::SetPorts(quint16 listenPort, quint16 routerPort) {
    listenPort_ = listenPort;
    routerPort_ = routerPort;
}

QString SipClient::Fill(RegisterKind kind, const std::optional<QString>& authorization) {
    SipRequestValues values;
    values.server = dm_.rDOMAIN;
    values.client = sClientIP;
    values.callId = pCALLID;
    values.tag = pTAG;
    values.extension = host_.ExtensionText();
    values.srcPort = ListenPort();
    values.agent = agent_;
    values.cseq = CSeq_No;
    return FillPlaceholders(RegisterTemplate(kind), values, authorization);
}

bool SipClient::SendToRouter(const QString& text, QString* error) {
    buf = text.toUtf8();
    QHostAddress router;
    if (!ResolveIPv4(dm_.rDOMAIN, &router, error))
        return false;
    if (!listener_.Send(buf, router, routerPort_, error))
        return false;
    if (dm_.rDEBUG || dm_.rLOGMODE)
        host_.AppendSipLog(text);
    return true;
}

void SipClient::ReportFailure(const QString& what, const QString& error) {
    qCWarning(lcSip).noquote() << what << error;
    host_.ShowError(error);
}

void SipClient::LoginBtnClick() {
    sClientIP = host_.ChosenLocalAddress();
    listener_.Stop();
    QString error;
    if (!listener_.Start(listenPort_, &error)) {
        ReportFailure(QStringLiteral("log-in: cannot listen on UDP port %1:").arg(listenPort_),
                      error);
        return;
    }
    ShowConnectionState(false);
    CSeq_No = 1;
    if (!SendToRouter(Fill(RegisterKind::Register), &error)) {
        ReportFailure(QStringLiteral("log-in: cannot send to %1:").arg(dm_.rDOMAIN), error);
        return;
    }
    Respo_Mode = kRegisterSent;
}

void SipClient::LogoutBtnClick() {
    ShowConnectionState(false);
    ++CSeq_No;
    QString error;
    if (!SendToRouter(Fill(RegisterKind::Unregister), &error)) {
        ReportFailure(QStringLiteral("log-out: cannot send to %1:").arg(dm_.rDOMAIN), error);
        return;
    }
    Respo_Mode = kUnregisterSent;
}

void SipClient::N1Click() {
    if (connected_)
        LogoutBtnClick();
    else
        LoginBtnClick();
}

void SipClient::Timer2Timer() {
    host_.RefreshAdapterList();
    timer2_.stop();
    LoginBtnClick();
}

void SipClient::ShowConnectionState(bool connected) {
    if (connected != connected_)
        qCInfo(lcSip).noquote() << (connected ? "logged in to" : "not logged in to") << dm_.rDOMAIN;
    connected_ = connected;
    emit connectionStateChanged(connected);
}

void SipClient::SIP_UDPSVUDPRead(const QString& text) {
    if (dm_.rDEBUG || dm_.rLOGMODE)
        host_.AppendSipLog(text);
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
    host_.ShowMessage(QStringLiteral("【%1】ログインに失敗しました。").arg(status));
    host_.ShowMainWindow();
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
    host_.ShowMessage(QStringLiteral("【%1】ログイン認証に失敗しました。").arg(status));
    ShowConnectionState(false);
    host_.ShowMainWindow();
}

void SipClient::HandleUnregisterChallenge(int status, const QStringList& lines) {
    if (status == 401) {
        SendAuthorizedRegister(RegisterKind::UnregisterAuth, kUnregisterAuthSent, lines);
        return;
    }
    ShowConnectionState(false);
    host_.ShowMainWindow();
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
        uri = dm_.rDOMAIN;
    if (uri.left(4).toUpper() != QLatin1String("SIP:"))
        uri.prepend(QStringLiteral("sip:"));
    const QString qop = GetAuthParam(QStringLiteral("qop"), *authLine);
    const QString nonce = GetAuthParam(QStringLiteral("nonce"), *authLine);
    const QString userId = host_.UserIdText();
    const QString password = host_.PasswordText();
    const QString method = QStringLiteral("REGISTER");
    const QString response = qop == QLatin1String("auth")
                                 ? DigestResponseQop(userId, realm, password, nonce, method, uri)
                                 : DigestResponse(userId, realm, password, nonce, method, uri);
    const QString opaque = GetAuthParam(QStringLiteral("opaque"), whole);

    const QString authorization =
        BuildAuthorization(userId, realm, nonce, uri, response, opaque, qop);
    QString error;
    if (!SendToRouter(Fill(kind, authorization), &error))
        qCWarning(lcSip).noquote() << "cannot answer the challenge:" << error;
}

void SipClient::HandleCallOffer(const QStringList& lines) {
    // The router repeats an unanswered offer with identical text: one offer, one call event.
    // The last offer is kept in the settings so that a restart does not repeat it either.
    QString offer;
    for (const QString& line : lines)
        offer += line + QStringLiteral("\r\n");
    if (offer == RegReadString(QStringLiteral("Zenkai"), QString()))
        return;
    RegWriteString(QStringLiteral("Zenkai"), offer);

    QString myNo;
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("To:")))
            myNo = GetHeaderValue(QStringLiteral("To: "), line);

    for (const QString& line : lines) {
        if (!line.contains(QStringLiteral("From:")))
            continue;
        const QString getNo = GetHeaderValue(QStringLiteral("From: "), line);
        const bool handled = host_.IncomingCall(getNo, myNo);
        if (handled && connected_)
            host_.RelayCall(getNo, myNo);
        return;
    }
}
