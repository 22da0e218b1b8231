/*
 * Asks the router for a sign of life with an OPTIONS request and reports by the answered signal
 * whether a reply came. Ask fills the request from the registration's account and addresses and
 * hands it to the transaction; then either Take recognises the reply or the transaction times out.
 * One question is under way at a time.
 */
#include "monitor/sip/sipprobe.h"

#include "common/logging.h"
#include "monitor/sip/sipregistration.h"
#include "monitor/sip/siptransport.h"

#include <QRandomGenerator>

SipProbe::SipProbe(SipTransport& transport, const SipRegistration& registration, QObject* parent)
    : QObject(parent), transport_(transport), registration_(registration), transaction_(transport) {
    connect(&transaction_, &SipTransaction::sendFailed, this, [](const QString& error) {
        qCDebug(lcSip).noquote() << "router watch: cannot send to the router:" << error;
    });
    connect(&transaction_, &SipTransaction::timedOut, this, [this] { emit answered(false); });
}

void SipProbe::Ask() {
    // Starting again would replace the request whose reply is awaited.
    if (transaction_.Active())
        return; // the last one is still on its way
    const SipAccount& account = registration_.Account();
    SipRequestValues values;
    values.server = account.server;
    values.client = registration_.sClientIP;
    values.tag = registration_.pTAG;
    values.extension = account.extension;
    values.srcPort = transport_.ListenPort();
    values.agent = account.agent;
    const QString callId = NewCallId();
    const QString branch = QString::number(QRandomGenerator::global()->generate64(), 36);
    // Copied at each question, so changed timings count from the next one.
    transaction_.t1Ms = registration_.timing.t1Ms;
    transaction_.t2Ms = registration_.timing.t2Ms;
    transaction_.Start({OptionsRequest(values, callId, branch), 1, QStringLiteral("OPTIONS"),
                        callId + u'@' + registration_.sClientIP},
                       registration_.timing.t2Ms, false);
}

bool SipProbe::Take(const SipMessage& reply) {
    // False leaves the reply to the caller, which passes it on to the registration.
    if (!transaction_.Matches(reply))
        return false;
    // Stopped before the signal, so that a handler may call Ask again at once.
    transaction_.Stop();
    emit answered(true); // any reply: the router is there
    return true;
}
