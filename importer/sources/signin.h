#pragma once

#include "importer/sources/httpclient.h"
#include "importer/sources/importersettings.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// OAuth 2.0 for installed applications with a loopback redirect and PKCE (RFC 8252, RFC 7636):
// the consent page opens in the browser, which brings the code back to PhonebookPull's own
// listener on 127.0.0.1; the code is good only together with the verifier that never left
// this process. Tokens are never shown, logged or written except protected.

// A fresh code verifier: 32 random bytes, base64url without padding (43 characters).
QByteArray NewCodeVerifier();
// The S256 challenge of a verifier: base64url(SHA-256(verifier)) without padding.
QByteArray CodeChallenge(const QByteArray& verifier);

// One sign-in attempt: what the consent page is asked, and what the exchange must send back.
struct SignInAttempt {
    QByteArray verifier;
    QString state; // ties the redirect to this attempt
    QString redirectUri;
    QUrl consentUrl;
};

SignInAttempt BeginSignIn(const ImporterSettings& settings, const QString& redirectUri);

struct SignInTokens {
    bool ok = false;
    bool refused = false; // the provider refused the code or the refresh token (invalid_grant)
    QString accessToken;
    QString refreshToken; // empty when the provider gave none
    QString error;        // what went wrong and what to do, in Japanese
};

// The code from the consent page, exchanged with the attempt's verifier.
SignInTokens ExchangeSignInCode(const ImporterSettings& settings, const QString& code,
                                const SignInAttempt& attempt, HttpClient& http);
// A new access token from a kept refresh token.
SignInTokens RefreshSignIn(const ImporterSettings& settings, const QString& refreshToken,
                           HttpClient& http);

// What the user is told when the consent page was declined.
QString ConsentRefusedText();
