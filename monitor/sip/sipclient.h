#pragma once

#include "monitor/sip/sipaccount.h"
#include "monitor/sip/siplistener.h"
#include "monitor/sip/siprequest.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class QHostInfo;

// The registration client: logs in to the router as an extension (REGISTER, digest
// challenge), renews, logs out, and turns each new call offer received on its listener into
// one call event. It never answers a request. It is handed the account at each log-in and
// reports everything by signals; it knows nothing of settings or windows.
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

    explicit SipClient(OfferMemory& memory, QObject* parent = nullptr);

    // The ports are fixed in use; tests choose others so that they can run side by side
    // (a listen port of 0 lets the system choose one at each log-in).
    void SetPorts(quint16 listenPort, quint16 routerPort);
    // The port the listener uses (announced in Via and Contact).
    quint16 ListenPort() const {
        return listener_.IsActive() ? listener_.BoundPort() : listenPort_;
    }

    // Log-in (the first REGISTER of an exchange) with this account; its values are used until
    // the next log-in. A router given by name is looked up without blocking.
    void LogIn(const SipAccount& account);
    // De-registration with the account of the last log-in.
    void LogOut();
    const SipAccount& Account() const { return account_; }

    // The one place that publishes whether the client is logged in.
    void ShowConnectionState(bool connected);
    bool IsConnected() const { return connected_; }

    // One datagram from the router, on the owner's thread.
    void SIP_UDPSVUDPRead(const QString& text);

    void HandleRegisterChallenge(int status, const QStringList& lines);
    void HandleRegisterResult(int status);
    void HandleUnregisterChallenge(int status, const QStringList& lines);
    void HandleUnregisterResult(int status);
    void HandleCallOffer(const QStringList& lines);

    // The re-registration timer; its timeout is reported as renewalDue.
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
    // A new call offer: the caller's and the called number as the offer gives them.
    void callOffered(const QString& getNo, const QString& myNo);
    // The router refused a log-in; the message is the one to show the user.
    void loginRefused(const QString& message);
    // The router refused a de-registration's first step.
    void logoutRefused();
    // The listener could not start, or a request could not be sent (the system's reason).
    void failed(const QString& error);
    // Every datagram received and every request sent, for the SIP log.
    void traffic(const QString& text);
    // Time to renew the registration (the re-registration timer ran out).
    void renewalDue();

private:
    void SendAuthorizedRegister(RegisterKind kind, int nextState, const QStringList& lines);
    QString Fill(RegisterKind kind, const std::optional<QString>& authorization = std::nullopt);
    // Sends once the router's address is known; then runs sent. what names the step for the
    // failure line; a failure is reported to the user (failed) only when tellUser.
    void SendToRouter(const QString& text, const QString& what,
                      const std::function<void()>& sent = {}, bool tellUser = true);
    void Transmit(const QString& text, const QString& what, const std::function<void()>& sent,
                  bool tellUser);
    void LookedUp(const QHostInfo& info);
    void ReportFailure(const QString& what, const QString& error, bool tellUser = true);

    OfferMemory& memory_;
    SipAccount account_;
    SipListener listener_;
    QTimer timer2_;
    bool connected_ = false;
    quint16 listenPort_ = kListenPort;
    quint16 routerPort_ = kRouterPort;
    // The router's address, looked up afresh at each log-in.
    QHostAddress router_;
    // A request waiting for the lookup of the router's name (one at a time: a newer one
    // replaces it).
    struct Waiting {
        QString text, what;
        std::function<void()> sent;
        bool tellUser = true;
    };
    std::optional<Waiting> waiting_;
    int lookupId_ = -1;
};
