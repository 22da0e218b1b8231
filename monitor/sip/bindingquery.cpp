/*
 * Runs one bindings question as a chain of REGISTER requests over a single transaction. Ask sends
 * the first without credentials; Take picks out the replies that match, answers a digest challenge
 * by sending again, and turns any other final reply into the answered signal. A timeout of the
 * transaction ends the question the same way. Call-ID and CSeq carry on from one question to the
 * next.
 */
#include "monitor/sip/bindingquery.h"

#include "monitor/sip/grantedexpiry.h"
#include "monitor/sip/sipdigest.h"
#include "monitor/sip/sipregistration.h"
#include "monitor/sip/siprequest.h"
#include "monitor/sip/siptransport.h"

#include <QRandomGenerator>

BindingQuery::BindingQuery(SipTransport& transport, const SipRegistration& registration,
                           QObject* parent)
    : QObject(parent), transport_(transport), registration_(registration), transaction_(transport),
      callId_(NewCallId()) {
    connect(&transaction_, &SipTransaction::timedOut, this,
            [this] { emit answered(Answer::Unanswered); });
}

void BindingQuery::Ask() {
    if (transaction_.Active())
        return; // the last one is still on its way
    // A copy, so that a challenge is answered with the account the question began with, even if
    // another log-in changes it meanwhile.
    account_ = registration_.Account();
    challenges_ = 0;
    Send(std::nullopt, false);
}

void BindingQuery::Send(const std::optional<QString>& authorization, bool proxy) {
    SipRequestValues values;
    values.server = account_.server;
    values.client = registration_.sClientIP;
    values.callId = callId_;
    values.tag = registration_.pTAG;
    values.extension = account_.extension;
    values.srcPort = transport_.ListenPort();
    values.agent = account_.agent;
    // Raised for the repeat with credentials too: a first question challenged once uses 1 and 2,
    // and the next question starts at 3.
    values.cseq = ++cseq_;
    const QString branch = QString::number(QRandomGenerator::global()->generate64(), 36);
    transaction_.t1Ms = registration_.timing.t1Ms;
    transaction_.t2Ms = registration_.timing.t2Ms;
    // Only to the address the log-in found: a lookup of its own would take the place of a
    // log-in's request waiting for its lookup.
    transaction_.Start({BindingsQueryRequest(values, branch, authorization, proxy), cseq_,
                        QStringLiteral("REGISTER"), callId_ + u'@' + registration_.sClientIP},
                       registration_.timing.transactionMs, false);
}

bool BindingQuery::Take(const SipMessage& reply) {
    if (!transaction_.Matches(reply))
        return false;
    if (reply.status < 200) {
        transaction_.Provisional();
        return true;
    }
    // Done before the signal, so that a handler may Ask again at once; Ask does nothing while the
    // transaction is active.
    transaction_.Stop();
    const int status = reply.status;
    if (status >= 200 && status < 300) {
        const QString ours =
            QStringLiteral("@%1:%2").arg(registration_.sClientIP).arg(transport_.ListenPort());
        emit answered(ListsContact(reply, ours) ? Answer::Listed : Answer::Missing);
        return true;
    }
    if ((status == 401 || status == 407) && challenges_ < SipRegistration::kMostChallenges) {
        const bool proxy = status == 407;
        const auto challenge = ChooseChallenge(reply.Headers(
            proxy ? QStringLiteral("Proxy-Authenticate") : QStringLiteral("WWW-Authenticate")));
        // A second challenge is an answer only when the first one's nonce went stale.
        if (challenge && (challenges_ == 0 || challenge->stale)) {
            ++challenges_;
            Send(digest_.Authorization(*challenge, account_.server, account_.userId,
                                       account_.password),
                 proxy);
            return true;
        }
    }
    // Also reached by a 401 or 407 that offers no MD5 challenge, repeats one without stale, or
    // comes after the limit.
    emit answered(Answer::Refused);
    return true;
}
