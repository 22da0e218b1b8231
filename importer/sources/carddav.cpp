#include "importer/sources/carddav.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kCard = QStringLiteral("urn:ietf:params:xml:ns:carddav");

QString Credentials() {
    return QStringLiteral(
        "ユーザー名かアプリ パスワードが違います。確かめてからもう一度お試しください。");
}
QString NotFound() {
    return QStringLiteral("アドレス帳が見つかりません。サーバーのアドレスを確かめてください。");
}
QString Certificate() {
    return QStringLiteral(
        "サーバーの証明書を確認できません。CA ファイルの設定を確かめてください。");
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

// One <response> of a multistatus, with the properties of its 200 propstats only.
struct DavResponse {
    QString href;
    QStringList principals;
    QStringList homes;
    bool addressBook = false;
    QString displayName;
    bool hasAddressData = false;
    QString addressData;
};

bool Is(const QXmlStreamReader& xml, const QString& ns, const char* name) {
    return xml.namespaceUri() == ns && xml.name() == QLatin1String(name);
}

// "HTTP/1.1 200 OK" -> 200.
int StatusCode(const QString& line) {
    return line.simplified().section(' ', 1, 1).toInt();
}

QStringList ReadHrefs(QXmlStreamReader& xml) {
    QStringList hrefs;
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "href"))
            hrefs.append(xml.readElementText().trimmed());
        else
            xml.skipCurrentElement();
    }
    return hrefs;
}

void ReadProp(QXmlStreamReader& xml, DavResponse* into) {
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "current-user-principal")) {
            into->principals += ReadHrefs(xml);
        } else if (Is(xml, kCard, "addressbook-home-set")) {
            into->homes += ReadHrefs(xml);
        } else if (Is(xml, kDav, "displayname")) {
            into->displayName = xml.readElementText().trimmed();
        } else if (Is(xml, kCard, "address-data")) {
            into->hasAddressData = true;
            into->addressData = xml.readElementText();
        } else if (Is(xml, kDav, "resourcetype")) {
            while (xml.readNextStartElement()) {
                if (Is(xml, kCard, "addressbook"))
                    into->addressBook = true;
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

void ReadResponse(QXmlStreamReader& xml, DavResponse* response) {
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "href") && response->href.isEmpty()) {
            response->href = xml.readElementText().trimmed();
        } else if (Is(xml, kDav, "propstat")) {
            // A property the server could not give (404 propstat) must not count as given.
            DavResponse found;
            int status = 0;
            while (xml.readNextStartElement()) {
                if (Is(xml, kDav, "prop"))
                    ReadProp(xml, &found);
                else if (Is(xml, kDav, "status"))
                    status = StatusCode(xml.readElementText());
                else
                    xml.skipCurrentElement();
            }
            if (status / 100 != 2)
                continue;
            response->principals += found.principals;
            response->homes += found.homes;
            response->addressBook = response->addressBook || found.addressBook;
            if (!found.displayName.isEmpty())
                response->displayName = found.displayName;
            if (found.hasAddressData) {
                response->hasAddressData = true;
                response->addressData = found.addressData;
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

bool ReadMultistatus(const QByteArray& body, QList<DavResponse>* responses, QString* error) {
    QXmlStreamReader xml(body);
    QString why;
    if (!xml.readNextStartElement() || !Is(xml, kDav, "multistatus")) {
        why = xml.hasError() ? xml.errorString() : QStringLiteral("not a DAV multistatus");
    } else {
        while (xml.readNextStartElement()) {
            if (Is(xml, kDav, "response")) {
                responses->append(DavResponse());
                ReadResponse(xml, &responses->last());
            } else {
                xml.skipCurrentElement();
            }
        }
        if (xml.hasError())
            why = xml.errorString();
    }
    if (why.isEmpty())
        return true;
    *error = QStringLiteral("サーバーの応答を読み取れませんでした。CardDAV サーバーのアドレスか"
                            "確かめてください。（%1）")
                 .arg(why);
    return false;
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
// An empty filter matches every card (RFC 6352 10.5).
const QByteArray kQueryAll =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<card:addressbook-query xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
    "<d:prop><d:getetag/><card:address-data/></d:prop><card:filter/></card:addressbook-query>";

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
    return http_.Request(method, url, headers, body);
}

bool CardDavClient::Discover(const QString& server, QList<CardDavBook>* books, QString* error) {
    books->clear();
    QString typed = server.trimmed();
    if (!typed.contains(QLatin1String("://")))
        typed.prepend(QLatin1String("https://"));
    QUrl given(typed, QUrl::TolerantMode);
    given.setUserInfo(QString()); // credentials come from CardDavAuth, never from the URL
    given.setFragment(QString());
    if (given.scheme() == QLatin1String("http")) {
        *error = QStringLiteral("http:// ではパスワードが暗号化されずに送られます。"
                                "「https://サーバー名」のアドレスを入力してください。");
        return false;
    }
    if (!given.isValid() || given.host().isEmpty() || given.scheme() != QLatin1String("https")) {
        *error = QStringLiteral("サーバーのアドレスが正しくありません。「https://サーバー名」の形"
                                "で入力してください。");
        return false;
    }
    if (given.path().isEmpty())
        given.setPath(QStringLiteral("/"));
    QUrl wellKnown = given;
    wellKnown.setPath(QStringLiteral("/.well-known/carddav"));
    wellKnown.setQuery(QString());
    QStringList contexts = {wellKnown.toString(QUrl::FullyEncoded)};
    if (!contexts.contains(given.toString(QUrl::FullyEncoded)))
        contexts.append(given.toString(QUrl::FullyEncoded));

    // The first context URL that names a principal or a home wins; one that merely answers as
    // WebDAV is kept in case none does (a server without current-user-principal).
    QString context, fallback, principal;
    QStringList homes;
    HttpClient::Reply last;
    for (const QString& url : std::as_const(contexts)) {
        last = Send("PROPFIND", url, "0", kPropfindContext);
        if (Fatal(last)) {
            *error = Explain(last);
            return false;
        }
        if (last.status != 207)
            continue;
        QList<DavResponse> responses;
        if (!ReadMultistatus(last.body, &responses, error))
            return false;
        if (fallback.isEmpty())
            fallback = last.effectiveUrl;
        for (const DavResponse& r : std::as_const(responses)) {
            for (const QString& href : r.principals)
                if (principal.isEmpty())
                    principal = Resolve(last.effectiveUrl, href);
            for (const QString& href : r.homes)
                homes.append(Resolve(last.effectiveUrl, href));
        }
        if (!principal.isEmpty() || !homes.isEmpty()) {
            context = last.effectiveUrl;
            break;
        }
    }
    if (context.isEmpty())
        context = fallback;
    if (context.isEmpty()) {
        *error = last.ok ? NotFound() : Explain(last);
        return false;
    }
    if (homes.isEmpty() && !principal.isEmpty()) {
        const HttpClient::Reply reply = Send("PROPFIND", principal, "0", kPropfindHome);
        if (Fatal(reply)) {
            *error = Explain(reply);
            return false;
        }
        QList<DavResponse> responses;
        if (reply.status == 207 && !ReadMultistatus(reply.body, &responses, error))
            return false;
        for (const DavResponse& r : responses)
            for (const QString& href : r.homes)
                homes.append(Resolve(reply.effectiveUrl, href));
    }
    // Servers without the home-set property keep the books under the principal or right there.
    if (homes.isEmpty())
        homes.append(principal.isEmpty() ? context : principal);
    homes.removeDuplicates();

    for (const QString& home : std::as_const(homes)) {
        const HttpClient::Reply reply = Send("PROPFIND", home, "1", kPropfindBooks);
        if (Fatal(reply)) {
            *error = Explain(reply);
            return false;
        }
        if (reply.status != 207)
            continue;
        QList<DavResponse> responses;
        if (!ReadMultistatus(reply.body, &responses, error))
            return false;
        for (const DavResponse& r : responses) {
            if (!r.addressBook || r.href.isEmpty())
                continue;
            const QString url = Resolve(reply.effectiveUrl, r.href);
            if (std::any_of(books->cbegin(), books->cend(),
                            [&](const CardDavBook& b) { return b.url == url; }))
                continue;
            books->append({url, r.displayName.isEmpty() ? LastSegment(url) : r.displayName});
        }
    }
    if (books->isEmpty()) {
        *error = NotFound();
        return false;
    }
    return true;
}

bool CardDavClient::Download(const QString& bookUrl, QList<QByteArray>* cards, QString* error,
                             const std::function<void(int)>& progress) {
    cards->clear();
    const HttpClient::Reply reply = Send("REPORT", bookUrl, "1", kQueryAll);
    if (reply.status != 207) {
        *error = reply.ok ? NotFound() : Explain(reply);
        return false;
    }
    QList<DavResponse> responses;
    if (!ReadMultistatus(reply.body, &responses, error))
        return false;
    for (const DavResponse& r : std::as_const(responses)) {
        if (!r.hasAddressData)
            continue;
        cards->append(CardBytes(r.addressData));
        if (progress)
            progress(int(cards->size()));
    }
    return true;
}
