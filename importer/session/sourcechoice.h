#pragma once

#include <QString>

// Where PhonebookPull takes contacts from, in the order of its window's choice.
enum class ContactSource { GoogleCode = 0, VCardFile = 1, CardDav = 2, GoogleSignIn = 3 };

// The source the user chose last and what it needs, remembered in PhonebookPull.conf beside
// the provider settings. The CardDAV password and the sign-in's refresh token are stored
// protected (common/protect.h), never in the clear; one that no longer opens reads as empty
// (typed again, or signed in again).
struct SourceChoice {
    // A first start opens on the vCard file: it needs no account and no client id.
    ContactSource source = ContactSource::VCardFile;
    QString vcardFile;
    QString cardDavServer;
    QString cardDavUser;
    QString cardDavPassword;
    QString cardDavBook; // the chosen address book's address
    QString cardDavBookName;
    QString signInRefreshToken;

    static SourceChoice Load();
    // False (and why) when the file cannot be written or the password cannot be protected.
    bool Save(QString* error) const;
};
