#pragma once

#include "monitor/sip/digestanswer.h"
#include "monitor/sip/sipaccount.h"
#include "monitor/sip/siptransaction.h"

#include <QObject>

class SipRegistration;
class SipTransport;

// Asks the registrar which contacts it holds for the extension (a REGISTER without a Contact,
// RFC 3261 §10.2.3), with the credentials of the last log-in when it challenges: whether it
// still has ours, after a restart of its own that forgot it. Its requests have a Call-ID of
// their own and change nothing at the registrar.
class BindingQuery : public QObject {
    Q_OBJECT
public:
    enum class Answer {
        Listed,     // ours is among the registrar's bindings
        Missing,    // the registrar answered, without ours
        Refused,    // a final reply that is no list (the registrar does not take such a query)
        Unanswered, // no final reply in time
    };
    Q_ENUM(Answer)

    BindingQuery(SipTransport& transport, const SipRegistration& registration,
                 QObject* parent = nullptr);

    // One question at a time: asked again while one is on its way, nothing more is sent.
    void Ask();
    void Stop() { transaction_.Stop(); }
    // A reply to the question; false when it is not for it.
    bool Take(const SipMessage& reply);

signals:
    void answered(BindingQuery::Answer answer);

private:
    void Send(const std::optional<QString>& authorization, bool proxy);

    SipTransport& transport_;
    const SipRegistration& registration_;
    SipTransaction transaction_;
    DigestAnswer digest_;
    SipAccount account_; // of the question on its way
    QString callId_;
    qint32 cseq_ = 0;
    int challenges_ = 0;
};
