/*
 * Builds the REPORT bodies that ask for cards and interprets what comes back. MemberOf classifies
 * a parsed response by its resolved path, CardBytes restores the line ends of a card's text, and
 * CardCounter works on the raw bytes of a reply, before any of it is parsed.
 */
#include "importer/sources/davreport.h"

#include <QUrl>
#include <algorithm>

QByteArray QueryAllBody() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<card:addressbook-query xmlns:d=\"DAV:\" "
           "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
           "<d:prop><d:getetag/><card:address-data/></d:prop><card:filter/>"
           "</card:addressbook-query>";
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

QByteArray SyncBody(const QString& token) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<d:sync-collection xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
           "<d:sync-token>" +
           token.toHtmlEscaped().toUtf8() +
           "</d:sync-token><d:sync-level>1</d:sync-level>"
           "<d:prop><d:getetag/><card:address-data/></d:prop></d:sync-collection>";
}

QString ResolveHref(const QString& base, const QString& href) {
    return QUrl(base).resolved(QUrl(href, QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
}

QString SamePath(const QString& url) {
    // Scheme, host and query play no part: /books/a/ and /books/a both give /books/a, and the root
    // gives an empty string.
    QString path = QUrl(url).path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QByteArray CardBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + utf8.count('\n'));
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // An LF that already follows a CR is left alone: A LF B CRLF becomes A CRLF B CRLF, not B
        // CR CRLF.
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            out.append('\r');
        out.append(utf8[i]);
    }
    return out;
}

Member MemberOf(const QString& bookUrl, const DavResponse& r) {
    const QString path = SamePath(ResolveHref(bookUrl, r.href));
    // Tested before the status, so that a 404 for the book itself is not taken for a removed card.
    if (r.href.isEmpty() || r.addressBook || r.href.endsWith(u'/') || path == SamePath(bookUrl))
        return Member::NotACard;
    if (r.status == 404)
        return Member::Removed;
    return r.hasAddressData ? Member::Card : Member::Unread;
}

QString CutShortText() {
    return QStringLiteral("サーバーが結果を途中までしか返しませんでした（507 Insufficient "
                          "Storage）。連絡先が欠けるので、アドレス帳は書き換えません。サーバー"
                          "の、一度に返す件数の上限を確かめてください。");
}

void CardCounter::operator()(QByteArrayView piece) {
    static const QByteArray kTag = "address-data>";
    // seen_ still holds the tail of earlier pieces, so a tag cut in two is found once its rest
    // arrives. The tail kept below starts after the last match, so no tag counts twice.
    seen_.append(piece.data(), piece.size());
    qsizetype from = 0;
    const int before = count_;
    for (qsizetype at; (at = seen_.indexOf(kTag, from)) >= 0; from = at + kTag.size()) {
        // Goes back to the nearest opening bracket: a slash must follow it, and no closing bracket
        // may stand before the name, so opening tags are not counted.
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
