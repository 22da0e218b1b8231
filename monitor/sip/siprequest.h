#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The four REGISTER requests RingWatch sends to the router, built from fixed line templates
// whose variable parts are placeholders in full-width lenticular brackets.
enum class RegisterKind {
    Register,       // expiry 3600, no credentials
    RegisterAuth,   // expiry 3600, with Authorization
    Unregister,     // expiry 0, no credentials
    UnregisterAuth, // expiry 0, with Authorization
};

// The lines of a request; with proxy, the credentials go in Proxy-Authorization (the answer to
// a 407) instead of Authorization.
QStringList RegisterTemplate(RegisterKind kind, bool proxy = false);

// The extension's SIP port, where the router's replies and call offers arrive.
inline constexpr quint16 kSipListenPort = 5983;

// Values filled into a template, as they are at the moment of sending.
struct SipRequestValues {
    QString server;                   // 【SIP-SERVER】: the stored router address
    QString client;                   // 【SIP-CLIENT】: the chosen local address
    QString callId;                   // 【CALL-ID】
    QString tag;                      // 【TAG】
    QString extension;                // 【NO】: the extension box's text
    quint16 srcPort = kSipListenPort; // 【SRC-PORT】: the listener's port
    QString agent;                    // 【AGENT】
    qint32 cseq = 1;                  // 【CSEQ_NO】
};

// Joins the lines (each followed by CR LF) and replaces the placeholders in their fixed order;
// a value is inserted as it is, so a placeholder inside a value is replaced only by the steps
// after its own. For the templates with credentials, authorization replaces 【Authorization】
// last.
QString FillPlaceholders(const QStringList& lines, const SipRequestValues& values,
                         const std::optional<QString>& authorization = std::nullopt);

// The Authorization header value; pieces appear only under their conditions: opaque when the
// challenge offered one (also an empty one), cnonce, qop and nc with a qop.
QString BuildAuthorization(const QString& userId, const QString& realm, const QString& nonce,
                           const QString& uri, const QString& response,
                           const std::optional<QString>& opaque, const QString& qop,
                           const QString& clientNonce = QString(),
                           const QString& nonceCount = QStringLiteral("00000001"));

// An OPTIONS request to the router (the router watch where no ICMP socket can be had): the
// same addresses as the registration, a Call-ID and branch of its own.
QString OptionsRequest(const SipRequestValues& values, const QString& callId,
                       const QString& branch);

// A REGISTER without a Contact (RFC 3261 §10.2.3): asks the registrar which contacts it holds
// for the extension and changes none. A Call-ID and branch of its own, so that the
// registration's own requests go on as they always did; with the answer to a challenge when
// one is given (Proxy-Authorization for a proxy's).
QString BindingsQueryRequest(const SipRequestValues& values, const QString& branch,
                             const std::optional<QString>& authorization = std::nullopt,
                             bool proxy = false);

// 32 upper-case hexadecimal digits from 16 fresh random bytes.
QString NewCallId();

// Decimal text of the millisecond tick counter (the monotonic clock's low 32 bits, unsigned).
QString NewTag();
