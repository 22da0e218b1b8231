#include "importer/session/sessiontexts.h"

#include "importer/sources/importersettings.h"

namespace sessiontext {

QString Importing() {
    return QStringLiteral("取り込み中…（キャンセルで中止します）");
}

QString Received(int contacts) {
    return QStringLiteral("取り込み中… %1 件（キャンセルで中止します）").arg(contacts);
}

QString Stopping() {
    return QStringLiteral("中止しています…");
}

QString Stopped() {
    return QStringLiteral("取り込みを中止しました");
}

QString BooksFound(int books) {
    return QStringLiteral("アドレス帳が %1 冊見つかりました。選んでから「取り込み」を押して"
                          "ください。")
        .arg(books);
}

QString AccountForgotten() {
    return QStringLiteral("アカウントを忘れました。次の取り込みでサインインします。");
}

QString MissingSetting(const QString& name) {
    // Both values go into one arg call, so a percent sign followed by a digit in the name is not
    // taken for a placeholder.
    return QStringLiteral("設定 %1 がありません (%2)").arg(name, ImporterSettings::FilePath());
}

QString FeedConsentPage(bool browserOpened) {
    return browserOpened
               ? QStringLiteral("ブラウザで許可し、表示されたコードを貼り付けてください。")
               : QStringLiteral("ブラウザを開けませんでした。アドレスをコピーしてブラウザで開いて"
                                "ください。");
}

// A refused code needs a new one from the consent page; after other failures the same import can
// simply be tried again.
QString FeedAdvice(bool codeRefused) {
    return codeRefused ? QStringLiteral("コードが正しくないか、期限が切れています。"
                                        "「許可をリクエスト」で新しいコードを受け取り、貼り付けて"
                                        "から「取り込み」を押してください。")
                       : QStringLiteral("取り込めませんでした。ネットワークと設定を確かめて、もう"
                                        "一度「取り込み」を押してください。");
}

QString SignInSettingsIncomplete() {
    return QStringLiteral("サインインの設定が足りません（%1）。ClientId と "
                          "ClientSecret を設定してください。")
        .arg(ImporterSettings::FilePath());
}

// The second text points to the address shown above it, so the caller has to publish that address
// as well, as StartConsent does through consentPage.
QString SignInConsentPage(bool browserOpened) {
    return browserOpened
               ? QStringLiteral(
                     "ブラウザでサインインし、許可してください…（キャンセルで中止します）")
               : QStringLiteral(
                     "ブラウザを開けませんでした。上のアドレスをコピーしてブラウザで開き、"
                     "許可してください。");
}

QString FillIn(const QString& field) {
    // The field name opens the sentence: ユーザー名 gives ユーザー名を入れてください。
    return QStringLiteral("%1を入れてください。").arg(field);
}

QString CertificateTrusted(const QString& host) {
    return QStringLiteral("%1 の証明書を信頼しました（このサーバーだけに使います）。").arg(host);
}

} // namespace sessiontext
