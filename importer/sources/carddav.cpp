#include "importer/sources/carddav.h"

#include "importer/sources/davdiscovery.h"
#include "importer/sources/davmultistatus.h"
#include "importer/sources/davreplies.h"
#include "importer/sources/davreport.h"

#include <QUrl>
#include <algorithm>
#include <functional>
#include <optional>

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
    return DiscoverBooks(
        [this](const QString& url, const QByteArray& depth, const QByteArray& body) {
            return Send("PROPFIND", url, depth, body);
        },
        server, books, &redirectedTo_, error);
}

bool CardDavClient::Download(const QString& bookUrl, QList<QByteArray>* cards, QString* error,
                             const std::function<void(int)>& progress) {
    cards->clear();
    QList<DavResponse> responses;
    if (!Ask(bookUrl, {QueryAllBody()}, progress, 0, &responses, error))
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
        const QByteArray body = SyncBody(cache->token);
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
            *unsupported = reply.status != 207 && !IsFatalDavReply(reply) && reply.status != 404 &&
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
            const QString path = SamePath(ResolveHref(bookUrl, r.href));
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
    *error = CutShortText();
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
            const QString path = SamePath(ResolveHref(bookUrl, r.href));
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
        *error = reply.ok ? BookNotFoundText() : ExplainDavReply(reply);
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
        *error = CutShortText();
        return false;
    }
    return true;
}
