/*
 * Builds the address of the consent page and trades a code or a refresh token for an access token.
 * BeginSignIn makes the SignInAttempt whose verifier and redirectUri ExchangeSignInCode has to
 * send again; RefreshSignIn needs no attempt. Both pass a form body to TokenRequest, which sorts
 * the reply into Granted, Refusal or NoReply. Nothing is kept here between calls, so the caller
 * holds the attempt and the tokens.
 */
#include "importer/sources/signin.h"

#include "importer/sources/googleoauth.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

QByteArray Base64Url(const QByteArray& bytes) {
    // 32 bytes would make 44 characters ending in one "="; dropping it leaves 43, none of which
    // needs escaping in an address.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// application/x-www-form-urlencoded, every reserved character escaped.
QByteArray FormBody(const QList<std::pair<const char*, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // "a b&c" goes out as "a%20b%26c", so a value cannot end its field early. Names are
        // written as they stand and must need no escaping.
        body += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Nothing came back: why, for the user.
QString NoReply(const HttpClient::Reply& reply) {
    // The order decides the text: a rejected certificate has its own advice, a stopped request
    // comes next, and the rest quote reply.error.
    if (reply.certificateRejected)
        return QStringLiteral("サインインのサーバーの証明書を確認できません。"
                              "CA ファイルの設定を確かめてください。");
    if (reply.stopped)
        return HttpClient::Stopped();
    return QStringLiteral("サインインのサーバーに接続できませんでした"
                          "（%1）。ネットワークと設定を確かめてください。")
        .arg(reply.error);
}

// The provider said no. Only a refused grant means "sign in again"; a wrong client secret or a
// proxy's error must not cost the kept sign-in.
SignInTokens Refusal(const HttpClient::Reply& reply) {
    SignInTokens tokens;
    // A body that is not JSON gives an empty code, and the status alone decides: an HTML page with
    // 401 gets the advice about the client, one with 502 the general text.
    const QString code =
        QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString();
    tokens.refused = code == QStringLiteral("invalid_grant");
    if (tokens.refused)
        tokens.error = QStringLiteral("サインインが受け付けられませんでした。もう一度"
                                      "「取り込み」を押し、ブラウザでサインインしてください。");
    else if (code == QStringLiteral("invalid_client") || reply.status == 401)
        tokens.error = QStringLiteral("サインインのサーバーがこのアプリを受け付けませんでした"
                                      "（%1）。設定の ClientId と ClientSecret を確かめて"
                                      "ください。")
                           .arg(reply.statusLine);
    else
        tokens.error = QStringLiteral("サインインのサーバーがエラーを返しました（%1）。"
                                      "しばらくしてからもう一度お試しください。")
                           .arg(reply.statusLine);
    return tokens;
}

SignInTokens Granted(const QByteArray& body) {
    SignInTokens tokens;
    const TokenReply parsed = ParseTokenReply(body, false);
    // A success status is not enough: without a readable access token both ok and refused stay
    // false, so the caller sees a failure that is not a refused grant.
    if (!parsed.error.isEmpty() || !parsed.accessToken) {
        tokens.error = QStringLiteral("サインインのサーバーの応答を読めませんでした。"
                                      "設定のアドレスを確かめてください。");
        return tokens;
    }
    tokens.ok = true;
    tokens.accessToken = *parsed.accessToken;
    // A refresh token comes with the first consent only; a refresh keeps the one in hand.
    tokens.refreshToken =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("refresh_token")).toString();
    return tokens;
}

SignInTokens TokenRequest(const ImporterSettings& settings, const QByteArray& body,
                          HttpClient& http) {
    const HttpClient::Reply reply =
        http.Post(settings.SignInTokenEndpoint, body, "application/x-www-form-urlencoded");
    // Status 0 stands for no HTTP reply at all, so there is no body to judge.
    if (reply.status != 0)
        return reply.ok ? Granted(reply.body) : Refusal(reply);
    SignInTokens tokens;
    tokens.error = NoReply(reply);
    return tokens;
}

} // namespace

QByteArray NewCodeVerifier() {
    QByteArray random(32, Qt::Uninitialized);
    // The system generator is the operating system's cryptographic one, so a verifier cannot be
    // derived from earlier ones. It overwrites all 32 uninitialised bytes.
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return Base64Url(random);
}

QByteArray CodeChallenge(const QByteArray& verifier) {
    // The hash runs over the verifier's text as it is later sent, not over the random bytes behind
    // it; hashing those would make the exchange fail.
    return Base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
}

SignInAttempt BeginSignIn(const ImporterSettings& settings, const QString& redirectUri) {
    SignInAttempt attempt;
    attempt.verifier = NewCodeVerifier();
    // 22 characters of 6 bits carry 132 random bits. They come from a draw of their own, so the
    // state in the address tells nothing about the verifier.
    attempt.state = QString::fromLatin1(NewCodeVerifier().left(22));
    attempt.redirectUri = redirectUri;
    QUrlQuery query;
    const auto add = [&query](const QString& name, const QString& value) {
        // Escaped beforehand because QUrlQuery leaves "+" alone, and a form-decoding server would
        // read it as a blank; this way it goes out as "%2B".
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("client_id"), settings.ClientId);
    add(QStringLiteral("redirect_uri"), redirectUri);
    add(QStringLiteral("scope"), settings.SignInScope);
    add(QStringLiteral("code_challenge"), QString::fromLatin1(CodeChallenge(attempt.verifier)));
    add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    add(QStringLiteral("state"), attempt.state);
    // A refresh token, so that a later update needs no new consent.
    add(QStringLiteral("access_type"), QStringLiteral("offline"));
    // Without this, an account that agreed before may come back with no refresh token.
    add(QStringLiteral("prompt"), QStringLiteral("consent"));
    QUrl url(settings.SignInAuthorizationEndpoint);
    // The query is already encoded, and StrictMode takes it without repairs. A query in the
    // configured endpoint would be replaced.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    attempt.consentUrl = url;
    return attempt;
}

SignInTokens ExchangeSignInCode(const ImporterSettings& settings, const QString& code,
                                const SignInAttempt& attempt, HttpClient& http) {
    // The provider compares redirect_uri with the one in the consent request, port included, so it
    // is taken from the attempt and not built again.
    return TokenRequest(settings,
                        FormBody({{"grant_type", QStringLiteral("authorization_code")},
                                  {"code", code},
                                  {"redirect_uri", attempt.redirectUri},
                                  {"client_id", settings.ClientId},
                                  {"client_secret", settings.ClientSecret},
                                  {"code_verifier", QString::fromLatin1(attempt.verifier)}}),
                        http);
}

SignInTokens RefreshSignIn(const ImporterSettings& settings, const QString& refreshToken,
                           HttpClient& http) {
    // The redirect and the verifier belong to the code alone, so a refresh sends neither.
    return TokenRequest(settings,
                        FormBody({{"grant_type", QStringLiteral("refresh_token")},
                                  {"refresh_token", refreshToken},
                                  {"client_id", settings.ClientId},
                                  {"client_secret", settings.ClientSecret}}),
                        http);
}

QString ConsentRefusedText() {
    return QStringLiteral("ブラウザで連絡先へのアクセスが許可されませんでした。取り込むには、"
                          "もう一度「取り込み」を押して許可してください。");
}
