/*
 * Settles the URI, qop and nonce count, computes the response from them and hands the same values
 * to BuildAuthorization, because the registrar repeats the calculation from what the header says.
 */
#include "monitor/sip/digestanswer.h"

#include "monitor/sip/siprequest.h"

namespace {

const QString kRegister = QStringLiteral("REGISTER");

} // namespace

QString DigestAnswer::Authorization(const DigestChallenge& challenge, const QString& server,
                                    const QString& userId, const QString& password) {
    QString uri = challenge.domain.isEmpty() ? server : challenge.domain;
    if (uri.left(4).toUpper() != QLatin1String("SIP:"))
        uri.prepend(QStringLiteral("sip:"));
    const QString qop = challenge.OffersAuth() ? QStringLiteral("auth") : QString();
    // A new nonce restarts the count; a repeated one goes on, giving 00000001, then 00000002, in
    // eight hexadecimal digits.
    if (challenge.nonce != nonce_) {
        nonce_ = challenge.nonce;
        nonceCount_ = 0;
    }
    const QString nonceCount = QStringLiteral("%1").arg(++nonceCount_, 8, 16, QLatin1Char('0'));
    const QString clientNonce = NewClientNonce();
    // Without qop the response leaves out the client nonce and count, yet the count has still
    // moved on.
    const QString response =
        qop.isEmpty()
            ? DigestResponse(userId, challenge.realm, password, challenge.nonce, kRegister, uri)
            : DigestResponseQop(userId, challenge.realm, password, challenge.nonce, kRegister, uri,
                                clientNonce, nonceCount);
    return BuildAuthorization(userId, challenge.realm, challenge.nonce, uri, response,
                              challenge.opaque, qop, clientNonce, nonceCount);
}
