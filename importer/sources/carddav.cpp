#include "importer/sources/carddav.h"

#include "importer/sources/davmultistatus.h"

#include <QUrl>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

QString Credentials() {
    return QStringLiteral(
        "ユーザー名かアプリ パスワードが違います。確かめてからもう一度お試しください。");
}
QString NotFound() {
    return QStringLiteral("アドレス帳が見つかりません。サーバーのアドレスを確かめてください。");
}
QString Certificate() {
    return QStringLiteral("サーバーの証明書を確認できません（信頼された認証局の署名がありませ"
                          "ん）。");
}

// What the user reads for a request that did not give what was asked; empty for a 2xx.
QString Explain(const HttpClient::Reply& reply) {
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
        return NotFound();
    if (reply.ok)
        return QString();
    return QStringLiteral("サーバーがエラーを返しました。しばらくしてからもう一度お試しください。"
                          "（%1）")
        .arg(reply.statusLine);
}

// Failures that another discovery URL would not cure.
bool Fatal(const HttpClient::Reply& reply) {
    return reply.status == 0 || reply.status == 401 || reply.status == 403;
}

// hrefs may be relative and are percent-encoded; some servers send raw UTF-8 in them.
QString Resolve(const QString& base, const QString& href) {
    return QUrl(base).resolved(QUrl(href, QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
}

// XML parsers turn CRLF into LF (XML 1.0, 2.11); vCard lines end with CRLF (RFC 6350 3.2).
QByteArray CardBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + utf8.count('\n'));
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            out.append('\r');
        out.append(utf8[i]);
    }
    return out;
}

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

// A result the server cut short (RFC 6578 3.6, RFC 4918 11.5) must not pass for the whole
// book: the contacts left out would be taken for deleted.
QString CutShort() {
    return QStringLiteral(
        "サーバーが結果を途中までしか返しませんでした（507 Insufficient Storage）。"
        "連絡先が欠けるので、アドレス帳は書き換えません。サーバーの、一度に"
        "返す件数の上限を確かめてください。");
}

// Counts the cards of a reply while it arrives (every closing address-data tag, whatever its
// prefix), so that a long download shows how far it got.
class CardCounter {
public:
    CardCounter(const std::function<void(int)>& progress, int before)
        : progress_(progress), count_(before) {}

    void operator()(QByteArrayView piece) {
        static const QByteArray kTag = "address-data>";
        seen_.append(piece.data(), piece.size());
        qsizetype from = 0;
        const int before = count_;
        for (qsizetype at; (at = seen_.indexOf(kTag, from)) >= 0; from = at + kTag.size()) {
            const qsizetype open = seen_.lastIndexOf('<', at);
            if (open >= 0 && open + 1 < seen_.size() && seen_[open + 1] == '/' &&
                seen_.indexOf('>', open) >= at)
                ++count_;
        }
        // What a tag split between two pieces needs of this one.
        seen_ = seen_.mid(std::max(from, seen_.size() - 64));
        if (count_ != before && progress_)
            progress_(count_);
    }

private:
    const std::function<void(int)>& progress_;
    int count_;
    QByteArray seen_;
};

QString SamePath(const QString& url) {
    QString path = QUrl(url).path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QByteArray MultigetBody(const QStringList& hrefs) {
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<card:addressbook-multiget xmlns:d=\"DAV:\" "
                      "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
                      "<d:prop><d:getetag/><card:address-data/></d:prop>";
    for (const QString& href : hrefs)
        body += "<d:href>" + href.toHtmlEscaped().toUtf8() + "</d:href>";
    return body + "</card:addressbook-multiget>";
}

// How many cards one addressbook-multiget asks for.
constexpr qsizetype kMultigetBatch = 100;

// An empty filter matches every card (RFC 6352 10.5).
const QByteArray kQueryAll =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<card:addressbook-query xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
    "<d:prop><d:getetag/><card:address-data/></d:prop><card:filter/></card:addressbook-query>";

// A PROPFIND of the discovery: url, depth, body.
using Propfind =
    std::function<HttpClient::Reply(const QString&, const QByteArray&, const QByteArray&)>;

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
    if (Fatal(reply)) {
        *error = Explain(reply);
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
                found->principal = Resolve(reply->effectiveUrl, href);
        for (const QString& href : r.homes)
            found->homes.append(Resolve(reply->effectiveUrl, href));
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
        *error = last.ok ? NotFound() : Explain(last);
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
                found->homes.append(Resolve(reply.effectiveUrl, href));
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
    const QString url = Resolve(base, response.href);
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
        *error = NotFound();
    return !books->isEmpty();
}

} // namespace

CardDavClient::CardDavClient(HttpClient& http, CardDavAuth auth)
    : http_(http), auth_(std::move(auth)) {
    // The password or token goes with every request: never over plain HTTP, redirects included.
    http_.SetHttpsOnly(true);
}

HttpClient::Reply CardDavClient::Send(const QByteArray& method, const QString& url,
                                      const QByteArray& depth, const QByteArray& body) {
    QList<QByteArray> headers = {"Content-Type: application/xml; charset=utf-8", "Depth: " + depth};
    if (!auth_.user.isEmpty())
        headers.append("Authorization: Basic " +
                       (auth_.user + ':' + auth_.password).toUtf8().toBase64());
    else if (!auth_.bearerToken.isEmpty())
        headers.append("Authorization: Bearer " + auth_.bearerToken.toUtf8());
    HttpClient::Reply reply = http_.Request(method, url, headers, body);
    if (reply.certificateRejected)
        rejectedAt_ = url;
    return reply;
}

bool CardDavClient::Discover(const QString& server, QList<CardDavBook>* books, QString* error) {
    books->clear();
    const std::optional<QUrl> given = TypedServer(server, error);
    if (!given)
        return false;
    const Propfind propfind = [this](const QString& url, const QByteArray& depth,
                                     const QByteArray& body) {
        return Send("PROPFIND", url, depth, body);
    };
    Discovery found;
    const bool ok = FindContext(propfind, ContextUrls(*given), &found, error) &&
                    FindHomes(propfind, &found, error) &&
                    ListBooks(propfind, found.homes, books, error);
    redirectedTo_ = found.redirectedTo;
    return ok;
}

// What a response is: a card with its data, a card to ask for by name, a card removed (sync),
// or the book itself (or another collection), which is no card.
enum class Member { Card, Unread, Removed, NotACard };

Member MemberOf(const QString& bookUrl, const DavResponse& r) {
    const QString path = SamePath(Resolve(bookUrl, r.href));
    if (r.href.isEmpty() || r.addressBook || r.href.endsWith(u'/') || path == SamePath(bookUrl))
        return Member::NotACard;
    if (r.status == 404)
        return Member::Removed;
    return r.hasAddressData ? Member::Card : Member::Unread;
}

bool CardDavClient::Download(const QString& bookUrl, QList<QByteArray>* cards, QString* error,
                             const std::function<void(int)>& progress) {
    cards->clear();
    QList<DavResponse> responses;
    if (!Ask(bookUrl, {kQueryAll}, progress, 0, &responses, error))
        return false;
    // A server may list the cards without their data (address-data is a request, not a
    // promise): those are asked for by name, with addressbook-multiget (RFC 6352 8.7).
    QStringList unread;
    for (const DavResponse& r : std::as_const(responses)) {
        const Member member = MemberOf(bookUrl, r);
        if (member == Member::Card)
            cards->append(CardBytes(r.addressData));
        else if (member == Member::Unread)
            unread.append(r.href);
    }
    if (progress)
        progress(int(cards->size()));
    QMap<QString, QByteArray> named;
    QStringList gone;
    if (!Multiget(bookUrl, unread, progress, int(cards->size()), &named, &gone, error))
        return false;
    cards->append(named.values());
    return true;
}

bool CardDavClient::Sync(const QString& bookUrl, BookCache* cache, bool* unsupported,
                         QString* error, const std::function<void(int)>& progress) {
    *unsupported = false;
    // A result in pages (a 507 for the book) goes on from the token that came with each page.
    for (int page = 0; page < 1000; ++page) {
        const QByteArray body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<d:sync-collection xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
            "<d:sync-token>" +
            cache->token.toHtmlEscaped().toUtf8() +
            "</d:sync-token><d:sync-level>1</d:sync-level>"
            "<d:prop><d:getetag/><card:address-data/></d:prop></d:sync-collection>";
        QList<DavResponse> responses;
        QString token;
        HttpClient::Reply reply;
        if (!Ask(bookUrl, {body, "0", true}, progress, int(cache->cards.size()), &responses, error,
                 &token, &reply)) {
            // A token the server no longer knows: everything again, from an empty one.
            if (!cache->token.isEmpty() && (reply.status == 403 || reply.status == 409) &&
                reply.body.contains("valid-sync-token")) {
                *cache = BookCache();
                continue;
            }
            *unsupported = reply.status != 207 && !Fatal(reply) && reply.status != 404 &&
                           reply.status != 410 && !reply.certificateRejected && !reply.stopped;
            return false;
        }
        if (token.isEmpty()) { // a 207 without a token is no sync-collection
            *unsupported = true;
            return false;
        }
        QStringList unread, gone;
        bool more = false;
        for (const DavResponse& r : std::as_const(responses)) {
            const QString path = SamePath(Resolve(bookUrl, r.href));
            switch (MemberOf(bookUrl, r)) {
            case Member::Card:
                cache->cards.insert(path, CardBytes(r.addressData));
                break;
            case Member::Unread:
                unread.append(r.href);
                break;
            case Member::Removed:
                cache->cards.remove(path);
                break;
            case Member::NotACard:
                more = more || r.status == 507;
                break;
            }
        }
        QMap<QString, QByteArray> named;
        if (!Multiget(bookUrl, unread, progress, int(cache->cards.size()), &named, &gone, error))
            return false;
        cache->cards.insert(named);
        for (const QString& path : std::as_const(gone))
            cache->cards.remove(path);
        cache->token = token;
        if (progress)
            progress(int(cache->cards.size()));
        if (!more)
            return true;
    }
    *error = CutShort();
    return false;
}

bool CardDavClient::Multiget(const QString& bookUrl, const QStringList& hrefs,
                             const std::function<void(int)>& progress, int before,
                             QMap<QString, QByteArray>* cards, QStringList* gone, QString* error) {
    int missing = 0;
    for (qsizetype i = 0; i < hrefs.size(); i += kMultigetBatch) {
        const QStringList batch = hrefs.mid(i, kMultigetBatch);
        QList<DavResponse> got;
        if (!Ask(bookUrl, {MultigetBody(batch)}, progress, before + int(cards->size()), &got,
                 error))
            return false;
        qsizetype given = 0;
        for (const DavResponse& r : std::as_const(got)) {
            const QString path = SamePath(Resolve(bookUrl, r.href));
            if (r.hasAddressData) {
                cards->insert(path, CardBytes(r.addressData));
                ++given;
            } else if (r.status == 404) {
                gone->append(path); // deleted since it was listed
                ++given;
            }
        }
        missing += int(batch.size() - given);
    }
    if (missing == 0)
        return true;
    *error = QStringLiteral("%1 件の連絡先をサーバーから読めませんでした。連絡先が欠けるので、"
                            "アドレス帳は書き換えません。")
                 .arg(missing);
    return false;
}

bool CardDavClient::Ask(const QString& bookUrl, const Report& report,
                        const std::function<void(int)>& progress, int before,
                        QList<DavResponse>* responses, QString* error, QString* syncToken,
                        HttpClient::Reply* raw) {
    CardCounter counter(progress, before);
    if (progress)
        http_.SetReceiver(std::ref(counter));
    const HttpClient::Reply reply = Send("REPORT", bookUrl, report.depth, report.body);
    http_.SetReceiver({});
    if (raw)
        *raw = reply;
    if (reply.status != 207) {
        *error = reply.ok ? NotFound() : Explain(reply);
        return false;
    }
    if (!ReadMultistatus(reply.body, responses, error, syncToken))
        return false;
    // A 507 of the book itself in a sync is a page; any other is a result cut short.
    const bool cut = std::any_of(responses->cbegin(), responses->cend(), [&](const DavResponse& r) {
        return r.status == 507 &&
               !(report.pagesAllowed && MemberOf(bookUrl, r) == Member::NotACard);
    });
    if (cut) {
        *error = CutShort();
        return false;
    }
    return true;
}
