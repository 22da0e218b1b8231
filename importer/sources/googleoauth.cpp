/*
 * Runs the OAuth 2.0 authorization code flow and downloads the contacts feed with the token it
 * yields. Authorization opens the consent page, GetToken trades the resulting code for an access
 * and a refresh token, and RefreshToken gets a new access token from the stored refresh token.
 * Both token calls go through TokenRequest, which keeps the results in mAccessToken and
 * mRefreshToken for later calls. A failed token or feed request is shown through showMessage_ and
 * returned as false.
 */
#include "importer/sources/googleoauth.h"

#include "common/desktop/openurl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

// Returns what could be read along with the error: when only the refresh token is missing,
// accessToken is set and error is not empty, so a caller must check error and not just the tokens.
// The reply to a refresh need not carry a refresh token (RFC 6749, 6), so its absence is an error
// only when wantRefreshToken is true.
TokenReply ParseTokenReply(const QByteArray& body, bool wantRefreshToken) {
    TokenReply reply;
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reply.error =
            QStringLiteral("トークンの応答が JSON ではありません: ") + parseError.errorString();
        return reply;
    }
    if (!json.isObject()) {
        reply.error = QStringLiteral("トークンの応答が JSON のオブジェクトではありません");
        return reply;
    }
    const QJsonObject object = json.object();
    const QJsonValue access = object.value(QStringLiteral("access_token"));
    if (!access.isString()) {
        reply.error = QStringLiteral("トークンの応答に access_token がありません");
        return reply;
    }
    reply.accessToken = access.toString();
    if (!wantRefreshToken)
        return reply;
    const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
    if (!refresh.isString()) {
        reply.error = QStringLiteral("トークンの応答に refresh_token がありません");
        return reply;
    }
    reply.refreshToken = refresh.toString();
    return reply;
}

// http_ takes CaFile from settings_ because the parameter has been moved from by then; settings_
// must therefore be declared before http_ in the class.
TGoogleOAuth20::TGoogleOAuth20(ImporterSettings settings, Notifier showMessage)
    : settings_(std::move(settings)), showMessage_(std::move(showMessage)),
      http_(settings_.CaFile) {
    http_.SetHttpsOnly(true); // the client secret, the code and the tokens: never in clear
}

// Called before a request is made, so that a refused address is reported under the name of its
// setting. QUrl lowers the case of the scheme, so HTTPS passes too; an empty setting has no scheme
// and is refused.
bool TGoogleOAuth20::Secure(const QString& url, const char* setting) {
    if (QUrl(url).scheme() == QLatin1String("https"))
        return true;
    Fail(PlainHttpSettingText(QLatin1String(setting), url));
    return false;
}

void TGoogleOAuth20::Fail(const QString& description) {
    showMessage_(QStringLiteral("Error: ") + description);
}

QString TGoogleOAuth20::AuthorizationUrl() const {
    const std::pair<const char*, QString> pairs[] = {
        {"response_type", QStringLiteral("code")},
        {"client_id", settings_.ClientId},
        {"redirect_uri", QString::fromLatin1(kRedirectUri)},
        {"scope", settings_.ContactsScope}};
    QString query;
    for (const auto& [name, value] : pairs)
        query += QLatin1String(name) + u'=' + value + u'&';
    return settings_.AuthorizationEndpoint + u'?' + query;
}

bool TGoogleOAuth20::Authorization() {
    return OpenUrl(QUrl(AuthorizationUrl(), QUrl::TolerantMode));
}

bool TGoogleOAuth20::GetToken(const QString& key) {
    // redirect_uri must equal the one sent in AuthorizationUrl, or the provider refuses the code
    // (RFC 6749, 4.1.3); both take it from kRedirectUri.
    const QString body =
        QStringLiteral("client_id=%1&client_secret=%2&code=%3&redirect_uri=%4"
                       "&grant_type=authorization_code")
            .arg(settings_.ClientId, settings_.ClientSecret, key, QLatin1String(kRedirectUri));
    return TokenRequest(body.toUtf8(), true);
}

bool TGoogleOAuth20::RefreshToken() {
    const QString body =
        QStringLiteral("client_id=%1&client_secret=%2&refresh_token=%3&grant_type=refresh_token")
            .arg(settings_.ClientId, settings_.ClientSecret, mRefreshToken);
    return TokenRequest(body.toUtf8(), false);
}

bool TGoogleOAuth20::TokenRequest(const QByteArray& body, bool storeRefreshToken) {
    if (!Secure(settings_.TokenEndpoint, "TokenEndpoint"))
        return false;
    const HttpClient::Reply reply =
        http_.Post(settings_.TokenEndpoint, body, "application/x-www-form-urlencoded");
    // The provider answers a bad grant with 400 (RFC 6749, 5.2), some with 401.
    codeRefused_ = storeRefreshToken && (reply.status == 400 || reply.status == 401);
    if (reply.status == 0) {
        Fail(QStringLiteral("トークンを要求できませんでした: ") + reply.error);
        return false;
    }
    if (!reply.ok) {
        Fail(reply.statusLine);
        return false;
    }
    const TokenReply tokens = ParseTokenReply(reply.body, storeRefreshToken);
    // A token read before the failure is kept, as the provider issued it.
    if (tokens.accessToken)
        mAccessToken = *tokens.accessToken;
    if (tokens.refreshToken)
        mRefreshToken = *tokens.refreshToken;
    // Checked after the tokens are stored, so a call that returns false may still have replaced
    // mAccessToken.
    if (!tokens.error.isEmpty()) {
        Fail(tokens.error);
        return false;
    }
    return true;
}

// Sends mAccessToken as it stands, so GetToken or RefreshToken has to come first. A token the
// server refuses is not renewed here: the status line is shown and the caller gets false. *ss is
// written only on success.
bool TGoogleOAuth20::GetAddressList(QByteArray* ss) {
    if (!Secure(settings_.ContactsFeedUrl, "ContactsFeedUrl"))
        return false;
    const HttpClient::Reply reply = http_.Get(
        settings_.ContactsFeedUrl, {"Authorization: OAuth " + mAccessToken.toUtf8(),
                                    "Content-Type: application/json", "X-GData-Version: 3.0"});
    if (reply.status == 0) {
        Fail(QStringLiteral("連絡先をダウンロードできませんでした: ") + reply.error);
        return false;
    }
    if (!reply.ok) {
        Fail(reply.statusLine);
        return false;
    }
    *ss = reply.body;
    return true;
}
