#pragma once

#include <QString>

// HTTP digest authentication (RFC 2617, MD5) as the router's registrar asks for it.

// Client nonce sent in every Authorization value with qop and used in its response.
inline constexpr const char* kClientNonce = "5f3c9e1ab47d2086c1e4f7a9b2d35068";

// MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
QString MD5Hex(const QString& text);

// Response without qop: MD5(HA1:nonce:HA2).
QString DigestResponse(const QString& userId, const QString& realm, const QString& password,
                       const QString& nonce, const QString& method, const QString& uri);

// Response with qop "auth", nonce count 00000001 and the client nonce (kClientNonce in use).
QString DigestResponseQop(const QString& userId, const QString& realm, const QString& password,
                          const QString& nonce, const QString& method, const QString& uri,
                          const QString& clientNonce = QLatin1String(kClientNonce));

// Value of name="value" or name=value in text: the first occurrence of name (even inside
// another word), directly followed by "=" and at least two more characters; a quoted value
// runs to the next quote (or the end), an unquoted one to the first blank or comma.
QString GetAuthParam(const QString& name, const QString& text);
