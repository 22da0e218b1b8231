#pragma once

#include "monitor/sip/sipmessage.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class SipTransport;

// One request in flight to the router: sent once the router's address is known, sent again at
// doubling pauses up to t2 (RFC 3261 timer E) until its final reply comes, given up at its
// time-out (timer F).
class SipTransaction : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString text;
        qint64 cseq = 0;
        QString method;
        QString callId; // as the request carries it, host part included
    };

    explicit SipTransaction(SipTransport& transport, QObject* parent = nullptr);

    // The pauses between sends: the first, and the longest.
    int t1Ms = 500;
    int t2Ms = 4000;

    // Sends the request (replacing one in flight). lookUp: the router's name may be looked up
    // for it, and a first send that fails ends it; otherwise it goes only to the address known
    // already (a probe must not take the place of a request waiting for its lookup) and a
    // failed send is just one send less. The time-out counts from now, sent or not.
    void Start(const Request& request, int timeoutMs, bool lookUp);
    // Nothing more is sent (the final reply came, or the request was given up).
    void Stop();
    bool Active() const { return request_.has_value(); }
    // The reply is this request's: it carries its CSeq and its Call-ID, as every registrar
    // copies them (RFC 3261 §8.2.6.2).
    bool Matches(const SipMessage& reply) const;
    // A provisional reply: the final one will come; sent again at the longest pause meanwhile.
    void Provisional() { intervalMs_ = t2Ms; }

signals:
    // It left for the first time.
    void sent();
    // A send failed; ended: the request was given up (its first send, when it may look up).
    void sendFailed(const QString& error, bool ended);
    // No final reply by the time-out.
    void timedOut();

private:
    void Resend();

    SipTransport& transport_;
    QTimer timer_;
    QElapsedTimer age_;
    std::optional<Request> request_;
    int timeoutMs_ = 0;
    int intervalMs_ = 0;
    bool sentOnce_ = false;
    int generation_ = 0; // a send's result that comes after a newer Start is passed over
};
