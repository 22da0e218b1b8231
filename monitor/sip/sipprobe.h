#pragma once

#include "monitor/sip/siptransaction.h"

#include <QObject>

class SipRegistration;
class SipTransport;

// Asks the router something harmless (OPTIONS, from the registration's address and extension),
// to learn whether it is still there: any reply will do. Only to the address the log-in found:
// a lookup of its own would take the place of a log-in's request waiting for its lookup.
class SipProbe : public QObject {
    Q_OBJECT
public:
    SipProbe(SipTransport& transport, const SipRegistration& registration,
             QObject* parent = nullptr);

    // One question at a time: asked again while one is on its way, nothing more is sent.
    void Ask();
    void Stop() { transaction_.Stop(); }
    // A reply that answers the question (answered(true)); false when it is not for it.
    bool Take(const SipMessage& reply);

signals:
    // Whether the router replied within the longest pause between retransmissions.
    void answered(bool alive);

private:
    SipTransport& transport_;
    const SipRegistration& registration_;
    SipTransaction transaction_;
};
