#pragma once

#include "testkit/testca.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The provider of PhonebookPull's tests (testkit/https_provider.py): token endpoint and
// contacts feed over HTTPS on 127.0.0.1, with a CA of the test's own.
class HttpsProvider {
public:
    ~HttpsProvider();
    // tokenMode: ok, http400, array, norefresh, notjson, hang, rotate (a new refresh token with
    // every refresh, the one before refused). False (and why) when it does not start.
    bool Start(const QString& feedFile, const QString& tokenMode, QString* error);
    // Before Start: the consent page refuses (error=access_denied) instead of granting, and the
    // vCard file served as the CardDAV book of the signed-in account.
    void RefuseConsent() {
        extraArgs_ << "--consent"
                   << "deny";
    }
    // Before Start: the file is emptied while a refresh token is exchanged, between the
    // client's reading of it and its reply (a key store that fails in the middle of a run).
    void EmptyOnRefresh(const QString& file) { extraArgs_ << "--empty-on-refresh" << file; }
    // The same while the browser sign-in's code is exchanged for the first tokens.
    void EmptyOnCode(const QString& file) { extraArgs_ << "--empty-on-code" << file; }
    // /.well-known/carddav redirects to this address (another server) instead of its own book.
    void RedirectWellKnown(const QString& url) { extraArgs_ << "--well-known" << url; }
    // davMode: how its REPORT answers: ok (every card with its data), nodata (the cards listed
    // without their data; addressbook-multiget gives it), cutshort (a 507 response after the
    // cards), slow (the reply sent in pieces, a pause between them).
    void ServeCards(const QString& vcfFile, const QString& davMode = QStringLiteral("ok")) {
        extraArgs_ << "--cards" << vcfFile << "--dav-mode" << davMode;
    }
    QString base() const { return QStringLiteral("https://localhost:%1").arg(port_); }
    QString caFile() const { return ca_.caFile; }
    QList<QJsonObject> requests() const;
    static constexpr const char* kAccessToken = "ya29.test-access-token";
    static constexpr const char* kRefreshToken = "1/test-refresh-token";

private:
    QTemporaryDir dir_;
    TestCa ca_;
    QProcess process_;
    quint16 port_ = 0;
    QStringList extraArgs_;
};
