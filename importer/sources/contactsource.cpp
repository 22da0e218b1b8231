#include "importer/sources/contactsource.h"

#include "importer/sources/vcard.h"

#include <QFile>

namespace {

// A set stop flag wins over the given error, so a request that failed after the user cancelled is
// reported as stopped and not as a network problem. A null stop means the step cannot be
// cancelled.
ContactFetch Failed(const QString& error, const std::atomic<bool>* stop) {
    ContactFetch result;
    result.stopped = stop && stop->load();
    result.error = result.stopped ? HttpClient::Stopped() : error;
    return result;
}

// A failure of the client's, with the certificate the server presents when it was not
// trusted: the user may choose to trust it.
ContactFetch ClientFailed(HttpClient& http, const CardDavClient& client, const QString& error,
                          const std::atomic<bool>* stop) {
    ContactFetch failed = Failed(error, stop);
    failed.redirectedTo = client.RedirectedTo();
    if (!client.CertificateRejectedAt().isEmpty() && !failed.stopped) {
        QString why;
        failed.untrustedServer = client.CertificateRejectedAt();
        failed.untrustedCertificate = http.PeerCertificate(failed.untrustedServer, &why);
    }
    return failed;
}

CardDavAuth AuthOf(const CardDavAccount& account) {
    return {account.user, account.password, account.bearerToken};
}

} // namespace

ContactFetch ReadVCardFile(const QString& path) {
    ContactFetch result;
    QFile file(path);
    if (path.isEmpty()) {
        result.error = QStringLiteral("vCard ファイルを選んでください。");
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1 を読めません（%2）。ファイルを確かめてください。")
                           .arg(path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own; without this check a read broken off halfway would
    // pass for a shorter file.
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("%1 を読めません（%2）。").arg(path, file.errorString());
        return result;
    }
    result.contacts = ReadVCards(bytes);
    if (result.contacts.isEmpty()) {
        result.error = QStringLiteral("%1 には連絡先がありません。vCard（.vcf）ファイルを選んで"
                                      "ください。")
                           .arg(path);
        return result;
    }
    result.ok = true;
    return result;
}

ContactFetch FindCardDavBooks(const CardDavAccount& account, const FetchLimits& limits) {
    HttpClient http(account.caFile);
    http.SetLimits(limits.deadline, limits.stop);
    CardDavClient client(http, AuthOf(account));
    ContactFetch result;
    QString error;
    if (!client.Discover(account.server.trimmed(), &result.books, &error))
        return ClientFailed(http, client, error, limits.stop);
    result.ok = true;
    return result;
}

ContactFetch FetchCardDavBook(const CardDavAccount& account, const QString& bookUrl,
                              const FetchLimits& limits, BookCache* cache) {
    HttpClient http(account.caFile);
    http.SetLimits(limits.deadline, limits.stop);
    CardDavClient client(http, AuthOf(account));
    QList<QByteArray> cards;
    QString error;
    bool unsupported = true;
    if (cache && client.Sync(bookUrl, cache, &unsupported, &error, limits.progress))
        cards = cache->cards.values();
    else if (!unsupported)
        return ClientFailed(http, client, error, limits.stop);
    else if (!client.Download(bookUrl, &cards, &error, limits.progress))
        return ClientFailed(http, client, error, limits.stop);
    else if (cache)
        *cache = BookCache(); // no sync here: nothing to go on from next time
    ContactFetch result;
    result.ok = true;
    for (const QByteArray& card : cards)
        result.contacts += ReadVCards(card);
    return result;
}

ContactFetch FetchSignedInContacts(const ImporterSettings& settings, const SignInGrant& grant,
                                   const FetchLimits& limits) {
    const QString plain = settings.PlainHttpSetting(true);
    if (!plain.isEmpty())
        return Failed(plain, limits.stop);
    SignInTokens tokens;
    {
        HttpClient http(settings.CaFile);
        http.SetLimits(limits.deadline, limits.stop);
        http.SetHttpsOnly(true); // the client secret and the tokens
        tokens = grant.code.isEmpty()
                     ? RefreshSignIn(settings, grant.refreshToken, http)
                     : ExchangeSignInCode(settings, grant.code, grant.attempt, http);
    }
    if (!tokens.ok) {
        ContactFetch failed = Failed(tokens.error, limits.stop);
        failed.signInRefused = tokens.refused && grant.code.isEmpty();
        return failed;
    }
    const CardDavAccount account{settings.SignInCardDavUrl, QString(), QString(),
                                 tokens.accessToken, settings.CaFile};
    ContactFetch found = FindCardDavBooks(account, limits);
    if (found.ok && found.books.isEmpty()) {
        found.ok = false;
        found.error = QStringLiteral("このアカウントにはアドレス帳がありません。");
    }
    // The provider's accounts have one address book; a second one would be an extra list.
    ContactFetch result =
        found.ok ? FetchCardDavBook(account, found.books.first().url, limits) : found;
    result.refreshToken = tokens.refreshToken;
    return result;
}
