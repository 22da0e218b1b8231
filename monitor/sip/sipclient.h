#pragma once

#include "monitor/sip/recentoffers.h"
#include "monitor/sip/sipaccount.h"
#include "monitor/sip/sipdigest.h"
#include "monitor/sip/siplistener.h"
#include "monitor/sip/sipmessage.h"
#include "monitor/sip/siprequest.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class QHostInfo;

// The registration client: logs in to the router as an extension (REGISTER, digest
// challenge), keeps the registration up (retransmissions, retries with growing pauses,
// renewals before the granted expiry), logs out, and turns each new INVITE received on its
// listener into one call event. It never answers a request. It is handed the account at each
// log-in and reports everything by signals; it knows nothing of settings or windows.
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
    // What the client is doing, for the user to see.
    enum class Phase {
        Idle,          // not logged in, not trying
        LoggingIn,     // the first attempt of a log-in
        LoggedIn,      // registered
        NoAnswer,      // the router did not answer; trying again (detail: in how many seconds)
        Refused,       // the router refused; trying again (detail: the status)
        WrongPassword, // the credentials were refused; not trying again (detail: the status)
    };
    Q_ENUM(Phase)

    static constexpr quint16 kListenPort = kSipListenPort;
    static constexpr quint16 kRouterPort = 5060; // the router's registrar
    static constexpr int kFirstRenewalMs = 3'600'000;
    // Challenges answered in one attempt at the most (a stale nonce, a proxy and a registrar).
    static constexpr int kMostChallenges = 3;

    // The clock of the exchange (RFC 3261 timers E and F, the pauses between attempts, the
    // renewal); tests shorten them, the program never changes them.
    struct Timing {
        int t1Ms = 500;             // first retransmission
        int t2Ms = 4000;            // longest pause between retransmissions
        int transactionMs = 32000;  // no final reply by then: no answer
        int firstRetryMs = 2000;    // pause before the first new attempt, doubling
        int longestRetryMs = 60000; // ... up to this
        int renewalMs = 1'800'000;  // renewal at the latest (sooner at half the granted expiry)
    };
    Timing timing;

    explicit SipClient(OfferMemory& memory, QObject* parent = nullptr);

    // The ports are fixed in use; tests choose others so that they can run side by side
    // (a listen port of 0 lets the system choose one).
    void SetPorts(quint16 listenPort, quint16 routerPort);
    // The port the listener uses (announced in Via and Contact).
    quint16 ListenPort() const {
        return listener_.IsActive() ? listener_.BoundPort() : listenPort_;
    }

    // A log-in with this account: tried until it succeeds, the credentials are refused, or the
    // user logs out. A router given by name is looked up without blocking. tellUser: the
    // user asked for it (the button, the menu, the start), so a first failure to listen or to
    // send is told (failed); a log-in of the program's own (a renewal, the watch) is quiet.
    void LogIn(const SipAccount& account, bool tellUser = true);
    // The renewal of a registration: while it is still up the client stays logged in (no
    // change of state, no relay listener opening for a moment); it is a quiet log-in when not.
    void Renew(const SipAccount& account);
    // The next attempt of a log-in that is being retried (after retryDue), with the account as
    // it is now (its local address may have changed); the pauses keep growing.
    void Retry(const SipAccount& account);
    // De-registration with the account of the last log-in; no more attempts or renewals.
    void LogOut();
    // No more attempts or renewals, and nothing sent (the program ends).
    void Stop();
    const SipAccount& Account() const { return account_; }
    // Whether a log-in is under way or being retried.
    bool Trying() const { return series_; }

    // Asks the router something harmless (OPTIONS): answered(true) when any reply comes.
    void Probe();

    // The one place that publishes whether the client is logged in.
    void ShowConnectionState(bool connected);
    bool IsConnected() const { return connected_; }
    Phase CurrentPhase() const { return phase_; }

    // One datagram from the router, on the owner's thread.
    void SIP_UDPSVUDPRead(const QString& text);

    // The re-registration timer; its timeout is reported as renewalDue.
    QTimer& Timer2() { return timer2_; }
    // The pause before the next attempt of a log-in that is being retried.
    const QTimer& RetryTimer() const { return retry_; }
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
    // What the client is doing now (detail: see Phase).
    void phaseChanged(SipClient::Phase phase, int detail);
    // A new call offer: the caller's and the called number.
    void callOffered(const QString& getNo, const QString& myNo);
    // The router refused the credentials; the message is the one to show the user (once).
    void loginRefused(const QString& message);
    // The router refused a de-registration's first step.
    void logoutRefused();
    // The listener could not start, or a request could not be sent (the system's reason).
    void failed(const QString& error);
    // Every datagram received and every request sent (retransmissions too), for the SIP log.
    void traffic(const QString& text, bool sent);
    // Time to renew the registration (the re-registration timer ran out).
    void renewalDue();
    // Time for the next attempt of a log-in (call Retry).
    void retryDue();
    // The answer to Probe: whether the router replied.
    void probeAnswered(bool alive);

private:
    struct Outgoing {
        QString text;
        qint64 cseq = 0;
        QString method;
        QString callId;
        int intervalMs = 0;
        QElapsedTimer age;
        bool logIn = false;         // a REGISTER of a log-in (tried again when it fails)
        bool sentOnce = false;      // it left at least once (it may wait for a lookup)
        std::function<void()> sent; // after the first send
    };

    void Begin();
    void HandleResponse(const SipMessage& response);
    void HandleRegisterChallenge(const SipMessage& response);
    void HandleRegisterResult(const SipMessage& response);
    void HandleUnregisterChallenge(const SipMessage& response);
    void HandleUnregisterResult(const SipMessage& response);
    void HandleCallOffer(const SipMessage& offer, const QString& text);
    void Registered(const SipMessage& response);
    // The granted expiry of the registration in seconds, from the reply; -1 when none given.
    int GrantedExpiry(const SipMessage& response) const;
    void ScheduleRetry(Phase why, int detail);
    void SetPhase(Phase phase, int detail = 0);

    // The answer to a challenge; false when the reply holds none this client can answer.
    bool AnswerChallenge(RegisterKind kind, int nextState, const SipMessage& reply);
    QString Fill(RegisterKind kind, bool proxy = false,
                 const std::optional<QString>& authorization = std::nullopt);
    // Sends a request as a transaction: retransmitted until its final reply or the transaction
    // time-out. Once the router's address is known; then runs sent.
    void Start(Outgoing request, const QString& what, bool tellUser = true);
    void SendToRouter(const QString& text, const QString& what, const std::function<void()>& sent,
                      bool tellUser, const std::function<void()>& unsent);
    void Transmit(const QString& text, const QString& what, const std::function<void()>& sent,
                  bool tellUser, const std::function<void()>& unsent);
    void LookedUp(const QHostInfo& info);
    void Retransmit();
    void SendProbe();
    void TransactionTimedOut();
    void ReportFailure(const QString& what, const QString& error, bool tellUser = true);

    RecentOffers offers_;
    SipAccount account_;
    SipListener listener_;
    QTimer timer2_;
    QTimer retransmit_;
    QTimer retry_;
    bool connected_ = false;
    Phase phase_ = Phase::Idle;
    bool series_ = false;        // a log-in is under way or being retried
    bool tellUser_ = true;       // the user asked for this log-in
    bool renewing_ = false;      // a renewal of a registration that is up
    int attempts_ = 0;           // failed attempts of this log-in
    int challengesAnswered_ = 0; // in this attempt
    int lastChallenge_ = 0;      // the status of the challenge answered last (401 or 407)
    std::optional<Outgoing> outstanding_;
    std::optional<Outgoing> probe_;
    QTimer probeTimer_;
    quint16 listenPort_ = kListenPort;
    quint16 routerPort_ = kRouterPort;
    // nc: how often the current nonce has been answered (RFC 2617 §3.2.2).
    QString nonce_;
    int nonceCount_ = 0;
    // The router's address, looked up afresh at each log-in.
    QHostAddress router_;
    // A request waiting for the lookup of the router's name (one at a time: a newer one
    // replaces it).
    struct Waiting {
        QString text, what;
        std::function<void()> sent;
        bool tellUser = true;
        std::function<void()> unsent;
    };
    std::optional<Waiting> waiting_;
    int lookupId_ = -1;
};
