/*
 * Builds SIP requests and replies as text and picks values back out of them. The invites are
 * filled in from fixed patterns; Answer copies the identifying headers of a request through
 * Header, and the challenges and Ok are layered on Answer. Nothing here keeps state between calls,
 * so a message depends only on its arguments.
 */
#include "testkit/sipmessages.h"

#include <QRegularExpression>
#include <QStringList>

namespace sample {

SipAccount Account(const QString& password) {
    SipAccount account;
    account.server = QStringLiteral("127.0.0.1");
    account.extension = QStringLiteral("3");
    account.userId = QStringLiteral("0003");
    account.password = password;
    account.localAddress = QStringLiteral("127.0.0.1");
    account.agent = QStringLiteral("RingWatch/1.0.0.0 2026 BRINDLEAF");
    return account;
}

QString RouterInvite(const QString& from, const QString& to, const QString& branch,
                     const QString& callId) {
    return "INVITE sip:3@127.0.0.1:5983 SIP/2.0\r\nVia: SIP/2.0/UDP 192.168.1.1:5060;branch=" +
           branch + "\r\nFrom: " + from + ";tag=9\r\nTo: " + to +
           "\r\nCall-ID: " + (callId.isEmpty() ? branch + "@192.168.1.1" : callId) +
           "\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
}

QByteArray NumberedInvite(quint64 n) {
    return QStringLiteral("INVITE sip:3@192.168.1.20:5983 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP 192.168.1.1:5060;branch=z9hG4bK%1\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: \"0312345678\" <sip:0312345678@192.168.1.1>;tag=%1\r\n"
                          "To: \"0501234567\" <sip:3@192.168.1.1>\r\n"
                          "Call-ID: %1@192.168.1.1\r\n"
                          "CSeq: 1 INVITE\r\n"
                          "Contact: <sip:0312345678@192.168.1.1:5060>\r\n"
                          "Content-Type: application/sdp\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(n)
        .toUtf8();
}

QByteArray CallerInvite(quint16 registrarPort, quint16 callerPort, const QString& from,
                        const QString& branch, const QString& registrarHost) {
    // A single arg fills the lowest marker left, so the ports must go first, as %1 and %2. The
    // last three go in together, so a percent sign in one of them is not taken for a marker.
    return QStringLiteral("INVITE sip:3@%5:%1 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.1:%2;branch=z9hG4bK%3\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: %4;tag=%3\r\n"
                          "To: \"0501234567\" <sip:3@%5>\r\n"
                          "Call-ID: %3@%5\r\n"
                          "CSeq: 1 INVITE\r\n"
                          "Contact: <sip:caller@127.0.0.1:%2>\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(registrarPort)
        .arg(callerPort)
        .arg(branch, from, registrarHost)
        .toUtf8();
}

QString Answer(const QString& request, const QString& status, const QString& headers) {
    QString reply = QStringLiteral("SIP/2.0 ") + status + QStringLiteral("\r\n");
    // A header the request lacks comes out with an empty value, and of several Via lines only the
    // first is copied.
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"})
        reply += QLatin1String(name) + QStringLiteral(": ") + Header(request, QLatin1String(name)) +
                 QStringLiteral("\r\n");
    return reply + headers + QStringLiteral("Content-Length: 0\r\n\r\n");
}

QString Challenge(const QString& request, const QString& params) {
    // Answer puts its headers straight before Content-Length, so this line needs its own CR LF.
    return Answer(request, QStringLiteral("401 Unauthorized"),
                  QStringLiteral("WWW-Authenticate: Digest ") + params + QStringLiteral("\r\n"));
}

QString QopChallenge(const QString& request) {
    return Challenge(request,
                     QStringLiteral(R"(realm="r.test", nonce="N1", qop="auth", opaque="OP")"));
}

QString BriefChallenge(const QString& request) {
    return Challenge(request, QStringLiteral(R"(realm="r", nonce="n", qop="auth")"));
}

QString Ok(const QString& request) {
    return Answer(request, QStringLiteral("200 OK"));
}

QString Header(const QString& message, const QString& name) {
    // The name must match in case and be followed by a colon and a space; the first such line
    // wins.
    for (const QString& line : message.split(QStringLiteral("\r\n")))
        if (line.startsWith(name + QStringLiteral(": ")))
            return line.mid(name.size() + 2);
    return QString();
}

} // namespace sample

namespace sample {

QString AuthParam(const QString& authorization, const QString& name) {
    // The leading space or comma keeps nonce from matching inside cnonce. From Digest realm="r",
    // nonce="N1" it captures N1 without the quotes; with no match, captured(1) is empty.
    const QRegularExpression re(QStringLiteral("[ ,]") + name + QStringLiteral("=\"?([^\",]*)\"?"));
    return re.match(authorization).captured(1);
}

} // namespace sample
