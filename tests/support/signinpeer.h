#pragma once

#include "common/shellopen.h"
#include "importer/sources/httpclient.h"
#include "importer/sources/importersettings.h"
#include "testkit/httpsprovider.h"

#include <QJsonObject>
#include <QList>
#include <QUrl>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// The other side of PhonebookPull's browser sign-in: the local HTTPS provider (consent page,
// token endpoint, the account's CardDAV book served from a vCard file), the settings that point
// PhonebookPull at it, and the person's browser, which follows the consent address (the
// provider redirects it to PhonebookPull's listener) as a browser would after they allow the
// access. The desktop's "open" is recorded while it lives.
class SignInPeer {
public:
    ~SignInPeer() {
        if (started_)
            SetShellHandlers(previous_);
        for (std::thread& t : browsers)
            t.join();
    }

    // tokenMode: see HttpsProvider::Start; davMode: see HttpsProvider::ServeCards.
    bool Start(const QString& cardsFile, const QString& tokenMode = "ok",
               const QString& davMode = "ok") {
        provider.ServeCards(cardsFile, davMode);
        QString error;
        const bool ok =
            provider.Start(QString(RINGWATCH_FIXTURES) + "/contacts-feed.xml", tokenMode, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        settings.ClientId = "client-id.apps.example";
        settings.ClientSecret = "client-secret";
        settings.SignInAuthorizationEndpoint = provider.base() + "/o/oauth2/v2/auth";
        settings.SignInTokenEndpoint = provider.base() + "/o/oauth2/token";
        settings.SignInScope = "https://www.googleapis.com/auth/carddav";
        settings.SignInCardDavUrl = provider.base() + "/.well-known/carddav";
        settings.CaFile = provider.caFile();
        settings.TimeoutSec = 20;
        previous_ = SetShellHandlers({[this](const QUrl& url) {
                                          opened.append(url);
                                          if (browse)
                                              Browse(url);
                                          return true;
                                      },
                                      {}});
        started_ = true;
        return ok;
    }

    // The browser asks for the page, on a thread of its own.
    void Browse(const QUrl& url) {
        const QString ca = provider.caFile();
        browsers.emplace_back([url, ca] {
            HttpClient browser(ca);
            browser.Get(url.toString(QUrl::FullyEncoded), {});
        });
    }

    // What reached the provider at paths starting so.
    QList<QJsonObject> Requests(const QString& pathStart) const {
        QList<QJsonObject> out;
        for (const QJsonObject& r : provider.requests())
            if (r["path"].toString().startsWith(pathStart))
                out.append(r);
        return out;
    }

    HttpsProvider provider;
    ImporterSettings settings;
    QList<QUrl> opened; // what the desktop was asked to open
    bool browse = true; // false: the person never comes back from the browser
    std::vector<std::thread> browsers;

private:
    ShellHandlers previous_;
    bool started_ = false;
};
