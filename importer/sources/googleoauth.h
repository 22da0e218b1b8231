#pragma once

#include "importer/sources/httpclient.h"
#include "importer/sources/importersettings.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// What a token reply holds: the tokens it carries and, when it is not usable, why.
struct TokenReply {
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    QString error; // empty when the reply is usable
};

// Reads a token endpoint's reply: a JSON object with "access_token" and, for a code exchange,
// "refresh_token" (string values).
TokenReply ParseTokenReply(const QByteArray& body, bool wantRefreshToken);

// The OAuth 2.0 client of the installed-application flow with the out-of-band redirect: the
// consent page in the browser, the pasted code exchanged for tokens, the contacts feed
// downloaded with the access token. Tokens live in memory only; no message, log or file ever
// shows them.
class TGoogleOAuth20 {
public:
    using Notifier = std::function<void(const QString& text)>;

    TGoogleOAuth20(ImporterSettings settings, Notifier showMessage);

    static constexpr const char* kRedirectUri = "urn:ietf:wg:oauth:2.0:oob";

    // The consent page's address: the four pairs, each followed by "&", unencoded.
    QString AuthorizationUrl() const;
    // Opens the consent page in the user's browser; false when no browser could be started.
    bool Authorization();
    // Exchanges the code, as entered, for the access and refresh tokens.
    bool GetToken(const QString& key);
    // A new access token with the refresh token.
    bool RefreshToken();
    // Downloads the contacts feed into ss, body unchanged.
    bool GetAddressList(QByteArray* ss);

    bool HasAccessToken() const { return !mAccessToken.isEmpty(); }
    // The last code exchange was refused by the provider (a wrong, used or expired code).
    bool CodeRefused() const { return codeRefused_; }

    // Where the "Error: " messages go (they may come from a worker thread: the import runs
    // there), and the limits of the requests (see HttpClient::SetLimits).
    void SetNotifier(Notifier showMessage) { showMessage_ = std::move(showMessage); }
    void SetLimits(QDeadlineTimer deadline, const std::atomic<bool>* stop) {
        http_.SetLimits(deadline, stop);
    }

private:
    // POST of a token request and the reading of its reply; "Error: " messages on failure.
    bool TokenRequest(const QByteArray& body, bool storeRefreshToken);
    void Fail(const QString& description);
    // Whether the address is https:; said (naming the setting) when it is not.
    bool Secure(const QString& url, const char* setting);

    ImporterSettings settings_;
    Notifier showMessage_;
    bool codeRefused_ = false;
    HttpClient http_;
    QString mAccessToken;
    QString mRefreshToken;
};
