#include "importer/sources/davdiscovery.h"

#include "importer/sources/davmultistatus.h"
#include "importer/sources/davreplies.h"
#include "importer/sources/davreport.h"

#include <QUrl>
#include <algorithm>
#include <optional>

namespace {

QString LastSegment(const QString& url) {
    QString path = QUrl(url).path(QUrl::FullyDecoded);
    while (path.endsWith('/'))
        path.chop(1);
    const QString last = path.mid(path.lastIndexOf('/') + 1);
    return last.isEmpty() ? url : last;
}

const QByteArray kPropfindContext =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
    "<d:current-user-principal/><card:addressbook-home-set/><d:resourcetype/><d:displayname/>"
    "</d:prop></d:propfind>";
const QByteArray kPropfindHome =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
    "<card:addressbook-home-set/></d:prop></d:propfind>";
const QByteArray kPropfindBooks =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:displayname/></d:prop>"
    "</d:propfind>";

// Where the account's address books are looked for.
struct Discovery {
    QString redirectedTo; // another server the context redirected to, which wants credentials
    QString context;      // the context URL that answered
    QString principal;
    QStringList homes; // the address-book home sets
};

// The address the user typed, as an https:// URL without credentials; nothing (and why) when
// it is no such address.
std::optional<QUrl> TypedServer(const QString& server, QString* error) {
    QString typed = server.trimmed();
    if (!typed.contains(QLatin1String("://")))
        typed.prepend(QLatin1String("https://"));
    QUrl given(typed, QUrl::TolerantMode);
    given.setUserInfo(QString()); // credentials come from CardDavAuth, never from the URL
    given.setFragment(QString());
    if (given.scheme() == QLatin1String("http")) {
        *error = QStringLiteral("http:// ではパスワードが暗号化されずに送られます。"
                                "「https://サーバー名」のアドレスを入力してください。");
        return std::nullopt;
    }
    if (!given.isValid() || given.host().isEmpty() || given.scheme() != QLatin1String("https")) {
        *error = QStringLiteral("サーバーのアドレスが正しくありません。「https://サーバー名」の形"
                                "で入力してください。");
        return std::nullopt;
    }
    return given;
}

// Where the account's context is asked first (RFC 6764): /.well-known/carddav on the server,
// then the address as typed.
QStringList ContextUrls(QUrl given) {
    if (given.path().isEmpty())
        given.setPath(QStringLiteral("/"));
    QUrl wellKnown = given;
    wellKnown.setPath(QStringLiteral("/.well-known/carddav"));
    wellKnown.setQuery(QString());
    QStringList contexts = {wellKnown.toString(QUrl::FullyEncoded)};
    if (!contexts.contains(given.toString(QUrl::FullyEncoded)))
        contexts.append(given.toString(QUrl::FullyEncoded));
    return contexts;
}

// The responses of a PROPFIND reply (none when it is no multistatus); false (and why) when the
// reply ends the discovery or cannot be read.
bool Multistatus(const HttpClient::Reply& reply, QList<DavResponse>* responses, QString* error) {
    if (IsFatalDavReply(reply)) {
        *error = ExplainDavReply(reply);
        return false;
    }
    return reply.status != 207 || ReadMultistatus(reply.body, responses, error);
}

// scheme, host and port: where a request's credentials may go.
QString Origin(const QUrl& url) {
    return url.scheme() + QStringLiteral("://") + url.host() + u':' +
           QString::number(url.port(443));
}

// Asks one context URL for the principal and the home sets it names. A redirect to another
// server that asks for credentials is said as such: the password was not sent there (curl
// keeps it for the server it was typed for), and the user decides whether it may go.
bool AskContext(const Propfind& propfind, const QString& url, Discovery* found,
                HttpClient::Reply* reply, QString* error) {
    *reply = propfind(url, "0", kPropfindContext);
    const QUrl landed(reply->effectiveUrl);
    if (reply->status == 401 && Origin(landed) != Origin(QUrl(url))) {
        found->redirectedTo =
            landed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString(QUrl::FullyEncoded);
        *error = QStringLiteral("サーバーは別のサーバー %1 に転送しました。パスワードはまだ送って"
                                "いません。")
                     .arg(landed.host());
        return false;
    }
    QList<DavResponse> responses;
    if (!Multistatus(*reply, &responses, error))
        return false;
    for (const DavResponse& r : std::as_const(responses)) {
        for (const QString& href : r.principals)
            if (found->principal.isEmpty())
                found->principal = ResolveHref(reply->effectiveUrl, href);
        for (const QString& href : r.homes)
            found->homes.append(ResolveHref(reply->effectiveUrl, href));
    }
    return true;
}

// The first context URL that names a principal or a home wins; one that merely answers as
// WebDAV is kept in case none does (a server without current-user-principal).
bool FindContext(const Propfind& propfind, const QStringList& urls, Discovery* found,
                 QString* error) {
    QString fallback;
    HttpClient::Reply last;
    for (const QString& url : urls) {
        if (!AskContext(propfind, url, found, &last, error))
            return false;
        if (last.status == 207 && fallback.isEmpty())
            fallback = last.effectiveUrl;
        if (!found->principal.isEmpty() || !found->homes.isEmpty()) {
            found->context = last.effectiveUrl;
            return true;
        }
    }
    found->context = fallback;
    if (fallback.isEmpty())
        *error = last.ok ? BookNotFoundText() : ExplainDavReply(last);
    return !fallback.isEmpty();
}

// The home sets from the principal when the context named none; servers without the property
// keep the books under the principal or right at the context.
bool FindHomes(const Propfind& propfind, Discovery* found, QString* error) {
    if (found->homes.isEmpty() && !found->principal.isEmpty()) {
        const HttpClient::Reply reply = propfind(found->principal, "0", kPropfindHome);
        QList<DavResponse> responses;
        if (!Multistatus(reply, &responses, error))
            return false;
        for (const DavResponse& r : std::as_const(responses))
            for (const QString& href : r.homes)
                found->homes.append(ResolveHref(reply.effectiveUrl, href));
    }
    if (found->homes.isEmpty())
        found->homes.append(found->principal.isEmpty() ? found->context : found->principal);
    found->homes.removeDuplicates();
    return true;
}

// The response as one more book, unless it is no address book or is listed already.
void AddBook(const QString& base, const DavResponse& response, QList<CardDavBook>* books) {
    if (!response.addressBook || response.href.isEmpty())
        return;
    const QString url = ResolveHref(base, response.href);
    if (std::any_of(books->cbegin(), books->cend(),
                    [&](const CardDavBook& b) { return b.url == url; }))
        return;
    books->append({url, response.displayName.isEmpty() ? LastSegment(url) : response.displayName});
}

// The address books of every home set; none at all is an error.
bool ListBooks(const Propfind& propfind, const QStringList& homes, QList<CardDavBook>* books,
               QString* error) {
    for (const QString& home : homes) {
        const HttpClient::Reply reply = propfind(home, "1", kPropfindBooks);
        QList<DavResponse> responses;
        if (!Multistatus(reply, &responses, error))
            return false;
        for (const DavResponse& r : std::as_const(responses))
            AddBook(reply.effectiveUrl, r, books);
    }
    if (books->isEmpty())
        *error = BookNotFoundText();
    return !books->isEmpty();
}

} // namespace

bool DiscoverBooks(const Propfind& propfind, const QString& server, QList<CardDavBook>* books,
                   QString* redirectedTo, QString* error) {
    books->clear();
    redirectedTo->clear();
    const std::optional<QUrl> given = TypedServer(server, error);
    if (!given)
        return false;
    Discovery found;
    const bool ok = FindContext(propfind, ContextUrls(*given), &found, error) &&
                    FindHomes(propfind, &found, error) &&
                    ListBooks(propfind, found.homes, books, error);
    *redirectedTo = found.redirectedTo;
    return ok;
}
