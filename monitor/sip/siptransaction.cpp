/*
 * Keeps one request going over UDP with a single timer, which Start sets and Resend sets again
 * until Stop or the time-out. The owner passes replies through Matches and calls Stop on the final
 * one. Until the first send is confirmed, the timer only watches the time-out.
 */
#include "monitor/sip/siptransaction.h"

#include "monitor/sip/siptransport.h"

SipTransaction::SipTransaction(SipTransport& transport, QObject* parent)
    : QObject(parent), transport_(transport) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SipTransaction::Resend);
}

void SipTransaction::Start(const Request& request, int timeoutMs, bool lookUp) {
    request_ = request;
    timeoutMs_ = timeoutMs;
    intervalMs_ = t1Ms;
    age_.start();
    const int generation = ++generation_;
    if (!lookUp) {
        sentOnce_ = true;
        QString error;
        if (!transport_.SendToKnownRouter(request.text, &error) && !error.isEmpty())
            emit sendFailed(error, false);
        timer_.start(t1Ms);
        return;
    }
    sentOnce_ = false;
    timer_.start(timeoutMs); // while the router's address is looked up
    transport_.Send(
        request.text,
        [this, generation] {
            if (generation != generation_ || !request_)
                return;
            sentOnce_ = true;
            intervalMs_ = t1Ms;
            timer_.start(t1Ms);
            emit sent();
        },
        [this, generation](const QString& error) {
            if (generation != generation_ || !request_)
                return;
            Stop();
            emit sendFailed(error, true);
        });
}

void SipTransaction::Stop() {
    // Makes the callbacks of a send still under way do nothing; otherwise a late failure could end
    // the request that came next.
    ++generation_;
    timer_.stop();
    request_.reset();
}

bool SipTransaction::Matches(const SipMessage& reply) const {
    return request_ && reply.CSeqNumber() == request_->cseq &&
           reply.CSeqMethod().compare(request_->method, Qt::CaseInsensitive) == 0 &&
           reply.Header(QStringLiteral("Call-ID")) == request_->callId;
}

void SipTransaction::Resend() {
    if (!request_)
        return;
    const qint64 left = timeoutMs_ - age_.elapsed();
    if (left <= 0) {
        // Stopped before the signal, so a slot may call Start at once without its new request
        // being wiped.
        Stop();
        emit timedOut();
        return;
    }
    if (!sentOnce_) {
        timer_.start(int(left)); // still waiting for the router's address
        return;
    }
    QString error;
    if (!transport_.SendToKnownRouter(request_->text, &error) && !error.isEmpty())
        emit sendFailed(error, false);
    intervalMs_ = qMin(intervalMs_ * 2, t2Ms);
    // Cut to the time left: with 500, 4000 and 32000 ms, sends fall at 0, 500, 1500, 3500, 7500
    // and so on to 31500, then the time-out at 32000.
    timer_.start(int(qBound<qint64>(1, qint64(intervalMs_), left)));
}
