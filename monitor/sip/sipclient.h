#pragma once

#include "monitor/sip/siplistener.h"
#include "monitor/sip/siprequest.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

class SipClientHost;
class TDM;

// The registration client: logs in to the router as an extension (REGISTER, digest
// challenge), renews every 30 minutes, logs out, and turns each new call offer received on
// its listener into one call event. It never answers a request.
class SipClient : public QObject {
    Q_OBJECT
public:
    // Respo_Mode values
    enum : int {
        kIdle = 0,
        kRegisterSent = 1,
        kRegisterAuthSent = 2,
        kUnregisterSent = 3,
        kUnregisterAuthSent = 4,
        kDone = 5,
    };
    static constexpr quint16 kListenPort = kSipListenPort;
    static constexpr quint16 kRouterPort = 5060; // the router's registrar
    static constexpr int kFirstRenewalMs = 3'600'000;
    static constexpr int kRenewalMs = 1'800'000;

    SipClient(TDM& dm, SipClientHost& host, QString agent, QObject* parent = nullptr);

    // The ports are fixed in use; tests choose others so that they can run side by side
    // (a listen port of 0 lets the system choose one at each log-in).
    void SetPorts(quint16 listenPort, quint16 routerPort);
    // The port the listener uses (announced in Via and Contact).
    quint16 ListenPort() const {
        return listener_.IsActive() ? listener_.BoundPort() : listenPort_;
    }

    void LoginBtnClick();
    void LogoutBtnClick();
    // Tray item: log in while disconnected, else log out.
    void N1Click();
    void Timer2Timer();

    // The one place that publishes whether the client is logged in.
    void ShowConnectionState(bool connected);
    bool IsConnected() const { return connected_; }

    // One datagram from the router, on the main thread.
    void SIP_UDPSVUDPRead(const QString& text);

    void HandleRegisterChallenge(int status, const QStringList& lines);
    void HandleRegisterResult(int status);
    void HandleUnregisterChallenge(int status, const QStringList& lines);
    void HandleUnregisterResult(int status);
    void HandleCallOffer(const QStringList& lines);

    // Encodes and sends one request to the router; false (and why) when it cannot be sent.
    bool SendToRouter(const QString& text, QString* error);

    QTimer& Timer2() { return timer2_; }
    SipListener& Listener() { return listener_; }

    QString pCALLID;
    QString pTAG;
    QString sClientIP;
    qint32 CSeq_No = 0;
    QByteArray buf;
    int Respo_Mode = kIdle;

signals:
    // Buttons, tray menu and image, and the relay listener follow this.
    void connectionStateChanged(bool connected);

private:
    void SendAuthorizedRegister(RegisterKind kind, int nextState, const QStringList& lines);
    QString Fill(RegisterKind kind, const std::optional<QString>& authorization = std::nullopt);
    void ReportFailure(const QString& what, const QString& error);

    TDM& dm_;
    SipClientHost& host_;
    QString agent_;
    SipListener listener_;
    QTimer timer2_;
    bool connected_ = false;
    quint16 listenPort_ = kListenPort;
    quint16 routerPort_ = kRouterPort;
};
