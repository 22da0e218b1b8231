#pragma once

#include "importer/sources/carddav.h"
#include "importer/sources/contact.h"
#include "importer/sources/importersettings.h"
#include "importer/sources/signin.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

// What one step of an import from a contacts source brings back to the window.
struct ContactFetch {
    bool ok = false;
    bool stopped = false;            // the user cancelled
    QList<Contact> contacts;         // the contacts read
    QList<CardDavBook> books;        // the address books found (discovery)
    QString error;                   // what went wrong and what to do, in Japanese
    QString refreshToken;            // a new refresh token of a sign-in, to keep protected
    bool signInRefused = false;      // the kept refresh token no longer works: sign in again
    QString redirectedTo;            // the CardDAV server sent us to this one, which asks for a
                                     // password: the user is asked before one goes there
    QString untrustedServer;         // a server whose certificate could not be verified, and the
    QByteArray untrustedCertificate; // certificate it presents (PEM), for the user to decide on
};

// Every contact of a vCard file (.vcf).
ContactFetch ReadVCardFile(const QString& path);

// A CardDAV account as the window holds it; the password only in memory.
struct CardDavAccount {
    QString server;
    QString user;
    QString password;
    QString bearerToken; // instead of user and password (a signed-in account)
    QString caFile;      // empty: the system's CA certificates
};

// The limits of a network step: a deadline for the whole step and the user's cancel.
struct FetchLimits {
    QDeadlineTimer deadline = QDeadlineTimer::Forever;
    const std::atomic<bool>* stop = nullptr;
    std::function<void(int)> progress; // contacts received so far (called on the worker)
};

// The account's address books.
ContactFetch FindCardDavBooks(const CardDavAccount& account, const FetchLimits& limits);

// Every contact of the address book at bookUrl (found by FindCardDavBooks). With a cache,
// by sync-collection where the server offers it: from the cache's token only what changed
// (the cache is brought up to date), else the whole book.
ContactFetch FetchCardDavBook(const CardDavAccount& account, const QString& bookUrl,
                              const FetchLimits& limits, BookCache* cache = nullptr);

// How the signed-in account is reached: a kept refresh token, or the code the consent page
// just brought back for this attempt.
struct SignInGrant {
    QString refreshToken;
    QString code;
    SignInAttempt attempt;
};

// The signed-in account's contacts: tokens from the grant, then the first address book found
// from settings.SignInCardDavUrl with the access token.
ContactFetch FetchSignedInContacts(const ImporterSettings& settings, const SignInGrant& grant,
                                   const FetchLimits& limits);
