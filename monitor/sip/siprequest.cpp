/*
 * Builds the text of the SIP requests that go to the router, and the identifiers they carry. A
 * REGISTER is made in two steps: RegisterTemplate picks the header lines for the kind of request,
 * then FillPlaceholders joins them and puts in the values. OPTIONS and the bindings query are
 * written in one go instead. The functions keep no state between calls, so the caller has to raise
 * the CSeq and supply the Call-ID, tag and credentials.
 */
#include "monitor/sip/siprequest.h"

#include "common/clock.h"
#include "monitor/sip/sipdigest.h"

#include <QRandomGenerator>
#include <array>

// The proxy flag matters only for the two kinds that carry credentials. The Via branch is the tag
// followed by the CSeq, so it is new for each request as long as the CSeq rises: tag 5000 with
// CSeq 7 gives z9hG4bK50007.
QStringList RegisterTemplate(RegisterKind kind, bool proxy) {
    const bool unregister =
        kind == RegisterKind::Unregister || kind == RegisterKind::UnregisterAuth;
    const bool credentials =
        kind == RegisterKind::RegisterAuth || kind == RegisterKind::UnregisterAuth;
    QStringList lines = {
        QStringLiteral("REGISTER sip:【SIP-SERVER】 SIP/2.0"),
        QStringLiteral(
            "Via: SIP/2.0/UDP 【SIP-CLIENT】:【SRC-PORT】;rport;branch=z9hG4bK【TAG】【CSEQ_NO】"),
        QStringLiteral("Max-Forwards: 70"),
        QStringLiteral("From: \"【NO】\" <sip:【NO】@【SIP-SERVER】>;tag=【TAG】"),
        QStringLiteral("To: \"【NO】\" <sip:【NO】@【SIP-SERVER】>"),
        QStringLiteral("Call-ID: 【CALL-ID】@【SIP-CLIENT】"),
        QStringLiteral("CSeq: 【CSEQ_NO】 REGISTER"),
        QStringLiteral("User-Agent: 【AGENT】"),
        unregister
            ? QStringLiteral(
                  "Contact: \"【NO】\" <sip:【NO】@【SIP-CLIENT】:【SRC-PORT】;ob>;expires=0")
            : QStringLiteral(
                  "Contact: \"【NO】\" <sip:【NO】@【SIP-CLIENT】:【SRC-PORT】;ob>;expires=3600"),
    };
    // A 407 is answered in Proxy-Authorization, a 401 in Authorization; AnswerChallenge sets proxy
    // from that status.
    if (credentials)
        lines.append(proxy ? QStringLiteral("Proxy-Authorization: 【Authorization】")
                           : QStringLiteral("Authorization: 【Authorization】"));
    lines.append(unregister ? QStringLiteral("Expire: 0") : QStringLiteral("Expire: 3600"));
    lines.append(QStringLiteral("Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, "
                                "NOTIFY, REFER, MESSAGE, OPTIONS"));
    lines.append(QStringLiteral("Content-Length: 0"));
    // An empty line becomes a bare line break in FillPlaceholders, and that ends the headers;
    // without it the message would be incomplete.
    lines.append(QString());
    lines.append(QString());
    return lines;
}

// Kinds with credentials need an authorization here: when it is null, their placeholder stays in
// the text as it is.
QString FillPlaceholders(const QStringList& lines, const SipRequestValues& values,
                         const std::optional<QString>& authorization) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    text.replace(QStringLiteral("【SIP-SERVER】"), values.server);
    text.replace(QStringLiteral("【SIP-CLIENT】"), values.client);
    // NextRegister gives its transaction the Call-ID in the same form, id@client, so the template
    // and that call have to change together.
    text.replace(QStringLiteral("【CALL-ID】"), values.callId);
    text.replace(QStringLiteral("【TAG】"), values.tag);
    // The brackets are part of the searched text, so this leaves 【CSEQ_NO】 alone although it ends
    // in the same letters.
    text.replace(QStringLiteral("【NO】"), values.extension);
    text.replace(QStringLiteral("【SRC-PORT】"), QString::number(values.srcPort));
    text.replace(QStringLiteral("【AGENT】"), values.agent);
    text.replace(QStringLiteral("【CSEQ_NO】"), QString::number(values.cseq));
    // Filled in last, so nothing inside the credentials is searched for placeholders.
    if (authorization)
        text.replace(QStringLiteral("【Authorization】"), *authorization);
    return text;
}

QString BuildAuthorization(const QString& userId, const QString& realm, const QString& nonce,
                           const QString& uri, const QString& response,
                           const std::optional<QString>& opaque, const QString& qop,
                           const QString& clientNonce, const QString& nonceCount) {
    const QString algorithm = QStringLiteral("algorithm=MD5");
    QString value = QStringLiteral("Digest");
    if (!userId.isEmpty())
        value += QStringLiteral(" username=\"【username】\"");
    if (!realm.isEmpty())
        value += QStringLiteral(", realm=\"【realm】\"");
    if (!nonce.isEmpty())
        value += QStringLiteral(", nonce=\"【nonce】\"");
    if (!uri.isEmpty())
        value += QStringLiteral(", uri=\"【uri】\"");
    if (!response.isEmpty())
        value += QStringLiteral(", response=\"【response】\"");
    // Tested for presence, not for content: an opaque that is present but empty is still sent, as
    // opaque="".
    if (opaque)
        value += QStringLiteral(", opaque=\"【opaque】\"");
    if (!algorithm.isEmpty())
        value += QStringLiteral(", 【algorithm】");
    // The client nonce and its count go out only together with a qop. The values of qop and nc
    // stand without quotes, unlike the others.
    if (!qop.isEmpty()) {
        value += QStringLiteral(", cnonce=\"") + clientNonce + u'"';
        value += QStringLiteral(", qop=【qop】");
        value += QStringLiteral(", nc=") + nonceCount;
    }
    value.replace(QStringLiteral("【username】"), userId);
    value.replace(QStringLiteral("【realm】"), realm);
    value.replace(QStringLiteral("【nonce】"), nonce);
    value.replace(QStringLiteral("【uri】"), uri);
    value.replace(QStringLiteral("【response】"), response);
    value.replace(QStringLiteral("【algorithm】"), algorithm);
    // With no opaque the text has no such placeholder, and the empty fallback replaces nothing.
    value.replace(QStringLiteral("【opaque】"), opaque.value_or(QString()));
    value.replace(QStringLiteral("【qop】"), qop);
    return value;
}

QString OptionsRequest(const SipRequestValues& v, const QString& callId, const QString& branch) {
    const QString port = QString::number(v.srcPort);
    // One arg call with all the values fills the markers in a single pass, so a "%1" inside a
    // value is not taken for a marker.
    return QStringLiteral("OPTIONS sip:%1 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP %2:%3;rport;branch=z9hG4bK%4\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: \"%5\" <sip:%5@%1>;tag=%6\r\n"
                          "To: <sip:%1>\r\n"
                          "Call-ID: %7@%2\r\n"
                          "CSeq: 1 OPTIONS\r\n"
                          "User-Agent: %8\r\n"
                          "Accept: application/sdp\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(v.server, v.client, port, branch, v.extension, v.tag, callId, v.agent);
}

// A REGISTER without a Contact header changes no binding: the registrar replies with the ones it
// holds. To repeat the query with credentials, the caller passes a higher v.cseq and a new branch.
QString BindingsQueryRequest(const SipRequestValues& v, const QString& branch,
                             const std::optional<QString>& authorization, bool proxy) {
    QString text = QStringLiteral("REGISTER sip:%1 SIP/2.0\r\n"
                                  "Via: SIP/2.0/UDP %2:%3;rport;branch=z9hG4bK%4\r\n"
                                  "Max-Forwards: 70\r\n"
                                  "From: \"%5\" <sip:%5@%1>;tag=%6\r\n"
                                  "To: \"%5\" <sip:%5@%1>\r\n"
                                  "Call-ID: %7@%2\r\n"
                                  "CSeq: %8 REGISTER\r\n"
                                  "User-Agent: %9\r\n")
                       .arg(v.server, v.client, QString::number(v.srcPort), branch, v.extension,
                            v.tag, v.callId, QString::number(v.cseq), v.agent);
    // Appended after the markers are filled, so percent signs in the credentials stay as they are.
    if (authorization)
        text +=
            (proxy ? QStringLiteral("Proxy-Authorization: ") : QStringLiteral("Authorization: ")) +
            *authorization + QStringLiteral("\r\n");
    return text + QStringLiteral("Content-Length: 0\r\n\r\n");
}

// Four random 32-bit words give 16 bytes, written as 32 upper-case hex digits; a byte of 10
// becomes "0A", so the length is constant.
QString NewCallId() {
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Keeps the low 32 bits of the millisecond clock as a decimal number: a reading of 4294967301
// gives "5". Two calls within one millisecond return the same tag.
QString NewTag() {
    // The tick counter's 32 bits, unsigned: past a wrap it starts again from 0, never negative.
    return QString::number(quint32(MonotonicMs()));
}
