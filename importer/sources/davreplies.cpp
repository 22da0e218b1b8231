/*
 * Words a server's reply for the user and tells which failures end the discovery.
 */
#include "importer/sources/davreplies.h"

namespace {

QString Credentials() {
    return QStringLiteral(
        "ユーザー名かアプリ パスワードが違います。確かめてからもう一度お試しください。");
}
QString Certificate() {
    return QStringLiteral("サーバーの証明書を確認できません（信頼された認証局の署名がありませ"
                          "ん）。");
}

} // namespace

QString ExplainDavReply(const HttpClient::Reply& reply) {
    // Tested before the status, so that a rejected certificate or a stopped request gets its own
    // text and not that of a failed connection.
    if (reply.certificateRejected)
        return Certificate();
    if (reply.stopped)
        return HttpClient::Stopped();
    if (reply.status == 0)
        return reply.error == HttpClient::TimedOut()
                   ? reply.error
                   : QStringLiteral("サーバーに接続できませんでした。アドレスとネットワークを確か"
                                    "めてください。（%1）")
                         .arg(reply.error);
    if (reply.status == 401 || reply.status == 403)
        return Credentials();
    if (reply.status == 404 || reply.status == 410)
        return BookNotFoundText();
    if (reply.ok)
        return QString();
    return QStringLiteral("サーバーがエラーを返しました。しばらくしてからもう一度お試しください。"
                          "（%1）")
        .arg(reply.statusLine);
}

bool IsFatalDavReply(const HttpClient::Reply& reply) {
    // 404 is left out, so that the discovery can go on from the well-known address to the typed
    // one; 403 counts as a refused login, as in ExplainDavReply.
    return reply.status == 0 || reply.status == 401 || reply.status == 403;
}

QString BookNotFoundText() {
    return QStringLiteral("アドレス帳が見つかりません。サーバーのアドレスを確かめてください。");
}
