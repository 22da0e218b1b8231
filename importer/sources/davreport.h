#pragma once

#include "importer/sources/davmultistatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

// The REPORTs that read an address book's cards (RFC 6352 addressbook-query and -multiget,
// RFC 6578 sync-collection) and the rules for reading their responses.

// Every card with its data: an empty filter matches every card (RFC 6352 10.5).
QByteArray QueryAllBody();
// The cards named, with their data.
QByteArray MultigetBody(const QStringList& hrefs);
// What changed since the token (every card from an empty one), with the data.
QByteArray SyncBody(const QString& token);
// How many cards one addressbook-multiget asks for.
inline constexpr qsizetype kMultigetBatch = 100;

// hrefs may be relative and are percent-encoded; some servers send raw UTF-8 in them.
QString ResolveHref(const QString& base, const QString& href);
// The path of an address without the slashes at its end: how two addresses of one resource
// compare.
QString SamePath(const QString& url);
// XML parsers turn CRLF into LF (XML 1.0, 2.11); vCard lines end with CRLF (RFC 6350 3.2).
QByteArray CardBytes(const QString& text);

// What a response is: a card with its data, a card to ask for by name, a card removed (sync),
// or the book itself (or another collection), which is no card.
enum class Member { Card, Unread, Removed, NotACard };
Member MemberOf(const QString& bookUrl, const DavResponse& response);

// A result the server cut short (RFC 6578 3.6, RFC 4918 11.5) must not pass for the whole
// book: the contacts left out would be taken for deleted. What the user is told.
QString CutShortText();

// Counts the cards of a reply while it arrives (every closing address-data tag, whatever its
// prefix), so that a long download shows how far it got: progress gets the count so far.
class CardCounter {
public:
    CardCounter(const std::function<void(int)>& progress, int before)
        : progress_(progress), count_(before) {}

    void operator()(QByteArrayView piece);

private:
    const std::function<void(int)>& progress_;
    int count_;
    QByteArray seen_;
};
