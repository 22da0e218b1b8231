#pragma once

#include "importer/sources/davmultistatus.h"
#include "importer/sources/httpclient.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

// One address book on a CardDAV server (RFC 6352).
struct CardDavBook {
    QString url; // absolute, percent-encoded
    QString displayName;
};

// What a refresh keeps of a book between runs: the server's sync token and every card by its
// path, so that sync-collection (RFC 6578) need bring only what changed.
struct BookCache {
    QString token;
    QMap<QString, QByteArray> cards;
};

// Basic when user is set, else Bearer with the token. Never written to a message or a log.
struct CardDavAuth {
    QString user;
    QString password;
    QString bearerToken;
};

// Finds the user's address books and downloads their vCards. Blocking: runs on the import's
// worker thread, bounded by the HttpClient's deadline and stop flag. Errors are sentences for
// the user (Japanese) saying what to do next.
class CardDavClient {
public:
    CardDavClient(HttpClient& http, CardDavAuth auth);

    // server: what the user typed ("https://host:port", or any URL on the server). Discovery as
    // RFC 6764/6352: /.well-known/carddav, else the given URL; current-user-principal ->
    // addressbook-home-set -> the collections there that are address books.
    bool Discover(const QString& server, QList<CardDavBook>* books, QString* error);
    // After a Discover that failed so: the server ("https://host:port") that the typed one
    // redirected to and that asks for credentials; empty otherwise.
    const QString& RedirectedTo() const { return redirectedTo_; }
    // After a request that failed so: the address whose certificate could not be verified;
    // empty otherwise.
    const QString& CertificateRejectedAt() const { return rejectedAt_; }

    // Every vCard of the book as the server serves it, one per contact resource (asked for by
    // name when the server lists them without their data). progress is called with the number
    // of cards received so far, while the reply arrives. A result the server cut short (507)
    // or cards it would not give are a failure: the book is never taken for whole then.
    bool Download(const QString& bookUrl, QList<QByteArray>* cards, QString* error,
                  const std::function<void(int)>& progress = {});

    // The book's cards brought up to date in *cache with sync-collection: from the cache's
    // token only what changed, from an empty one every card. False (and why); with
    // *unsupported when the server does not offer it (the caller reads the whole book).
    bool Sync(const QString& bookUrl, BookCache* cache, bool* unsupported, QString* error,
              const std::function<void(int)>& progress = {});

private:
    struct Report {
        QByteArray body;
        QByteArray depth = "1";
        bool pagesAllowed = false; // a 507 for the book itself: more pages follow (sync)
    };
    // One REPORT on the book: its responses (and sync token), counted as they arrive from
    // `before` on. The reply in *raw when asked; false (and why) when it is no multistatus.
    bool Ask(const QString& bookUrl, const Report& report, const std::function<void(int)>& progress,
             int before, QList<DavResponse>* responses, QString* error,
             QString* syncToken = nullptr, HttpClient::Reply* raw = nullptr);
    // Cards listed without their data, asked for by name (addressbook-multiget) into *cards
    // by path; a card deleted meanwhile (404) into *gone. False (and why) when some cannot be
    // had.
    bool Multiget(const QString& bookUrl, const QStringList& hrefs,
                  const std::function<void(int)>& progress, int before,
                  QMap<QString, QByteArray>* cards, QStringList* gone, QString* error);
    HttpClient::Reply Send(const QByteArray& method, const QString& url, const QByteArray& depth,
                           const QByteArray& body);

    HttpClient& http_;
    CardDavAuth auth_;
    QString redirectedTo_;
    QString rejectedAt_;
};
