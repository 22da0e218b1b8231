#pragma once

#include <QByteArray>
#include <QString>

#include "monitor/sip/sipaccount.h"

// The SIP messages of the tests, benchmarks and tools, typed once: what the router sends to the
// extension, and what an outside caller sends into a registrar.
namespace sample {

inline const QString kCaller = QStringLiteral("\"0312345678\" <sip:0312345678@192.168.1.1>");
inline const QString kCalled = QStringLiteral("\"0501234567\" <sip:3@192.168.1.1>");

// The extension account of the tests: extension 3, user 0003, on loopback.
SipAccount Account(const QString& password = QStringLiteral("secret"));

// A call offer as the router (or a registrar standing in for it) hands it on to extension 3 at
// 127.0.0.1:5983. Its Call-ID is "<branch>@192.168.1.1" unless one is given.
QString RouterInvite(const QString& from = kCaller, const QString& to = kCalled,
                     const QString& branch = QStringLiteral("b1"),
                     const QString& callId = QString());

// A call offer the way a full router writes one, numbered so that each is a new offer.
QByteArray NumberedInvite(quint64 n);

// An outside caller's INVITE for extension 3, sent into a registrar (Kamailio standing in for the
// router) at registrarHost:registrarPort from callerPort; branch makes it a new call.
QByteArray CallerInvite(quint16 registrarPort, quint16 callerPort, const QString& from,
                        const QString& branch,
                        const QString& registrarHost = QStringLiteral("127.0.0.1"));

// A reply to the request as a registrar writes it: Via, From, To, Call-ID and CSeq copied;
// status "401 Unauthorized", headers each ending in CR LF.
QString Answer(const QString& request, const QString& status, const QString& headers = QString());
// A 401 with "WWW-Authenticate: Digest <params>".
QString Challenge(const QString& request, const QString& params);
// The challenge of most tests: realm "r.test", nonce "N1", qop "auth", opaque "OP".
QString QopChallenge(const QString& request);
// The shortest challenge a log-in needs: realm "r", nonce "n", qop "auth".
QString BriefChallenge(const QString& request);
QString Ok(const QString& request);

// The header's value in a request as the client sent it; empty when it has none.
QString Header(const QString& message, const QString& name);

// A parameter of an Authorization value, quoted or not; empty when it has none.
QString AuthParam(const QString& authorization, const QString& name);

} // namespace sample
