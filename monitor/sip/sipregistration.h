#pragma once

#include "monitor/sip/digestanswer.h"
#include "monitor/sip/loginattempts.h"
#include "monitor/sip/sipaccount.h"
#include "monitor/sip/siprequest.h"
#include "monitor/sip/siptransaction.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class SipTransport;

// The registration with the router as an extension: REGISTER with the digest answer, kept up
// by retransmissions, retries at growing pauses and renewals before the granted expiry, and the
// de-registration. It is handed the account at each log-in and reports by signals (state,
// status codes), never in words for the user.
class SipRegistration : public QObject {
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
    // What the registration is doing.
    enum class Phase {
        Idle,          // not logged in, not trying
        LoggingIn,     // the first attempt of a log-in
        LoggedIn,      // registered
        NoAnswer,      // the router did not answer; trying again (detail: in how many seconds)
        Refused,       // the router refused; trying again (detail: the status)
        WrongPassword, // the credentials were refused; not trying again (detail: the status)
    };
    Q_ENUM(Phase)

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

    explicit SipRegistration(SipTransport& transport, QObject* parent = nullptr);

    // A log-in with this account: tried until it succeeds, the credentials are refused, or the
    // user logs out. tellUser: the user asked for it (the button, the menu, the start), so a
    // first failure to listen or to send is reported (failed); a log-in of the program's own
    // (a renewal, the watch) is quiet.
    void LogIn(const SipAccount& account, bool tellUser = true);
    // The renewal of a registration: while it is still up the client stays logged in (no
    // change of state, no relay listener opening for a moment); a quiet log-in when not.
    void Renew(const SipAccount& account);
    // The next attempt of a log-in that is being retried (after retryDue), with the account as
    // it is now (its local address may have changed); the pauses keep growing.
    void Retry(const SipAccount& account);
    // De-registration with the account of the last log-in; no more attempts or renewals.
    void LogOut();
    // No more attempts or renewals, and nothing sent (the program ends).
    void Stop();
    // A log-in being tried is given up (the user stopped it): nothing sent, not logged in.
    void StopTrying();
    // The renewal timer stops (a log-in of the user's starts it afresh once registered).
    void StopRenewal() { timer2_.stop(); }

    // The one place that publishes whether the client is logged in.
    void ShowConnectionState(bool connected);
    bool IsConnected() const { return connected_; }
    Phase CurrentPhase() const { return phase_; }
    const SipAccount& Account() const { return account_; }
    // Whether a log-in is under way or being retried.
    bool Trying() const { return attempts_.Trying(); }
    // The re-registration timer (renewalDue when it runs out) and the pause before the next
    // attempt of a log-in being retried (retryDue).
    const QTimer& Timer2() const { return timer2_; }
    const QTimer& RetryTimer() const { return attempts_.Timer(); }

    // A reply from the router.
    void HandleResponse(const SipMessage& response);

    QString pCALLID;
    QString pTAG;
    QString sClientIP;
    qint32 CSeq_No = 0;
    int Respo_Mode = kIdle;

signals:
    // Buttons, tray menu and image, and the relay listener follow this.
    void connectionStateChanged(bool connected);
    // What the registration is doing now (detail: see Phase).
    void phaseChanged(SipRegistration::Phase phase, int detail);
    // A retry has begun (the phase stays the one that made it: no answer, refused).
    void retryBegun();
    // The router refused the credentials (401, 403 or 407 to the answer of its challenge).
    void credentialsRefused(int status);
    // The router refused a de-registration's first step.
    void logoutRefused();
    // The listener could not start, or a request the user asked for could not be sent: what
    // failed and the system's reason.
    void failed(const QString& what, const QString& error);
    // Time to renew the registration (the re-registration timer ran out).
    void renewalDue();
    // Time for the next attempt of a log-in (call Retry).
    void retryDue();

private:
    void Begin();
    void HandleRegisterChallenge(const SipMessage& response);
    void HandleRegisterResult(const SipMessage& response);
    void HandleUnregisterChallenge(const SipMessage& response);
    void HandleUnregisterResult(const SipMessage& response);
    void Registered(const SipMessage& response);
    void ScheduleRetry(Phase why, int detail);
    void SetPhase(Phase phase, int detail = 0);
    // The answer to a challenge; false when the reply holds none this client can answer.
    bool AnswerChallenge(RegisterKind kind, int nextState, const SipMessage& reply);
    // The next REGISTER of the exchange (CSeq one up), sent as a transaction; nextState is
    // the state once it left. what: said when it cannot be sent.
    void NextRegister(RegisterKind kind, int nextState, const QString& what, bool tellUser,
                      bool proxy = false,
                      const std::optional<QString>& authorization = std::nullopt);
    void RegisterSendFailed(const QString& error, bool ended);
    void RegisterTimedOut();
    void ReportFailure(const QString& what, const QString& error, bool tellUser);

    SipTransport& transport_;
    SipTransaction register_;
    DigestAnswer digest_;
    SipAccount account_;
    QTimer timer2_;
    LoginAttempts attempts_;
    bool connected_ = false;
    QString loggedInTo_; // the router of the registration in place, for the line that ends it
    Phase phase_ = Phase::Idle;
    bool renewing_ = false;        // a renewal of a registration that is up
    qint64 registeredUntilMs_ = 0; // when the granted registration runs out (monotonic; 0: unknown)
    int challengesAnswered_ = 0;   // in this attempt
    int lastChallenge_ = 0;        // the status of the challenge answered last (401 or 407)
    // Of the REGISTER in flight: whether it belongs to a log-in (tried again when it fails),
    // the state it leads to once sent, and what to say when it cannot be sent.
    bool registerLogIn_ = false;
    int registerNextState_ = kIdle;
    QString registerWhat_;
    bool registerTellUser_ = true;
};
