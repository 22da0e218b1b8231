#pragma once

#include <QString>

// PhonebookPull's provider settings: compiled defaults (CMake cache variables), each
// overridden by the deploy-time file $XDG_CONFIG_HOME/BRINDLEAF/PhonebookPull.conf (INI, keys
// named as the fields). No client secret is built in.
struct ImporterSettings {
    QString AuthorizationEndpoint;
    QString TokenEndpoint;
    QString ClientId;
    QString ClientSecret;
    QString ContactsScope;
    QString ContactsFeedUrl;
    // The browser sign-in (loopback redirect with PKCE) and the account's CardDAV address book;
    // ClientId and ClientSecret are shared with the code-pasting sign-in.
    QString SignInAuthorizationEndpoint;
    QString SignInTokenEndpoint;
    QString SignInScope;
    QString SignInCardDavUrl;
    QString CaFile;       // CA certificates that verify the provider; empty: the system's
    int TimeoutSec = 120; // the whole import (token and download) at the most

    static ImporterSettings Load();
    static QString FilePath();

    // The name of a required setting that is empty, or an empty text when all are there.
    QString MissingSetting() const;
    // Whether the browser sign-in has what it needs: the client, its endpoints and the address
    // book's address.
    bool SignInComplete() const;
    // What the user is told when an address of the code-pasting sign-in and its feed
    // (signIn false) or of the browser sign-in (true) is not https://: the first such setting
    // and its value, or an empty text. The client secret, the code, the tokens and the
    // password typed on the consent page never go in clear.
    QString PlainHttpSetting(bool signIn) const;
};

// The text of PlainHttpSetting for one setting.
QString PlainHttpSettingText(const QString& setting, const QString& url);
