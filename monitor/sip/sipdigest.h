#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// HTTP digest authentication (RFC 2617, MD5) as SIP registrars ask for it.

// MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
QString MD5Hex(const QString& text);

// Response without qop: MD5(HA1:nonce:HA2).
QString DigestResponse(const QString& userId, const QString& realm, const QString& password,
                       const QString& nonce, const QString& method, const QString& uri);

// Response with qop "auth": MD5(HA1:nonce:nc:cnonce:auth:HA2).
QString DigestResponseQop(const QString& userId, const QString& realm, const QString& password,
                          const QString& nonce, const QString& method, const QString& uri,
                          const QString& clientNonce, const QString& nonceCount);

// A fresh client nonce: 32 lower-case hexadecimal digits from 16 random bytes.
QString NewClientNonce();

// One Digest challenge of a WWW-Authenticate or Proxy-Authenticate value.
struct DigestChallenge {
    QString realm;
    QString nonce;
    QString domain;
    QString algorithm;             // as offered; empty means MD5
    std::optional<QString> opaque; // only when offered (an empty value is offered too)
    QStringList qop;               // the options offered
    bool stale = false;

    // MD5 (the algorithm named "MD5", or none named): the one this client answers.
    bool IsMd5() const;
    bool OffersAuth() const { return qop.contains(QLatin1String("auth"), Qt::CaseInsensitive); }
};

// The Digest challenge of one header value; nothing for another scheme. Parameter names in
// any case; quoted values unescaped.
std::optional<DigestChallenge> ParseDigestChallenge(const QString& value);

// Of a reply's challenge values (several headers, or several challenges), the first MD5 one.
std::optional<DigestChallenge> ChooseChallenge(const QStringList& values);
