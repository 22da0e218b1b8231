#pragma once

// PhonebookPull's import session in a throw-away profile: sample books, what a session says,
// the requests of each source, and a Radicale with the test's books.
#include "importer/export/backups.h"
#include "importer/export/bookrecordfile.h"
#include "importer/session/bookupdate.h"
#include "importer/session/importsession.h"
#include "importer/session/sourcechoice.h"
#include "testkit/files.h"
#include "testkit/radicale.h"
#include "testkit/samplecards.h"
#include "testkit/tempprofile.h"
#include "testkit/wait.h"
#include "tests/support/require.h"
#include "tests/support/signinpeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

#define REQUIRE_RADICALE() RINGWATCH_REQUIRE_PEER(!RadicaleServer::Binary().isEmpty(), "radicale")

using phonebookpull::ImportSession;

inline const QByteArray kBook =
    QString::fromUtf16(u"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:h\r\nFN:佐藤 花子\r\n"
                       u"TEL;TYPE=CELL:+81 80-2222-3333\r\nEND:VCARD\r\n"
                       u"BEGIN:VCARD\r\nVERSION:4.0\r\nUID:a\r\nFN:Acme\r\n"
                       u"TEL;VALUE=uri:tel:+1-555-0100\r\nEND:VCARD\r\n")
        .toUtf8();
inline const QString kBookLines =
    QString::fromUtf16(u"08022223333,\"佐藤 花子\"\r\n+15550100,Acme\r\n");
// One card with a name and no number, one with a number and no name.
inline const QByteArray kNoNumbers =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:n\r\nFN:No number\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:t\r\nFN:\r\nTEL:0120\r\nEND:VCARD\r\n";
inline const QString kOld = "0000,old\r\n";
inline const QString kStopped = QString::fromUtf16(u"取り込みを中止しました");

// What a session says, recorded as it says it.
struct Said {
    explicit Said(ImportSession& session)
        : finished(&session, &ImportSession::finished), failed(&session, &ImportSession::failed),
          progress(&session, &ImportSession::progress), books(&session, &ImportSession::booksFound),
          signIn(&session, &ImportSession::signInChanged),
          consent(&session, &ImportSession::consentPage) {}

    // The commands so far have ended, well or not.
    bool Ended(int commands = 1) {
        return WaitUntil([&] { return finished.size() + failed.size() >= commands; }, 30000);
    }
    ImportOutcome Outcome(int i = 0) const { return finished.at(i).at(0).value<ImportOutcome>(); }
    // The error box's text and the status line's advice of a failure.
    QStringList Failure(int i = 0) const {
        return {failed.at(i).at(0).toString(), failed.at(i).at(1).toString()};
    }

    QSignalSpy finished, failed, progress, books, signIn, consent;
};

inline ImportRequest VCardFile(const QString& path, ListFormat format = ListFormat::AddressBook) {
    ImportRequest request;
    request.source = ContactSource::VCardFile;
    request.vcardFile = path;
    request.format = format;
    return request;
}

inline ImportRequest CardDav(const RadicaleServer& server, const QString& password) {
    ImportRequest request;
    request.source = ContactSource::CardDav;
    request.server = server.base();
    request.user = "taro";
    request.password = password;
    return request;
}

inline ImportRequest SignedIn() {
    ImportRequest request;
    request.source = ContactSource::GoogleSignIn;
    return request;
}

inline QStringList Sorted(const QString& text) {
    QStringList lines = text.split("\r\n");
    lines.sort();
    return lines;
}

class Session : public ::testing::Test {
protected:
    // A Radicale account taro/app-Pa55 with the books (name, cards; shown by the name in
    // capitals), each card a resource of its own.
    bool StartRadicale(const QList<std::pair<QString, QByteArray>>& books) {
        QString error;
        bool ok = radicale.Start("taro", "app-Pa55", &error);
        for (const auto& [name, cards] : books) {
            QMap<QString, QByteArray> resources;
            const QStringList parts =
                QString::fromUtf8(cards).split("END:VCARD\r\n", Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < parts.size(); ++i)
                resources[QString::number(i) + ".vcf"] = (parts[i] + "END:VCARD\r\n").toUtf8();
            ok = ok && radicale.CreateAddressBook(name, name.toUpper(), &error) &&
                 radicale.PutCards(name, resources, &error);
        }
        EXPECT_TRUE(ok) << error.toStdString();
        radicaleSettings.CaFile = radicale.caFile();
        radicaleSettings.TimeoutSec = 60;
        return ok;
    }

    QString Cards(const QByteArray& bytes) {
        const QString path = QDir(profile.workDir()).filePath("../cards.vcf");
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    TempProfile profile;
    RadicaleServer radicale;
    ImporterSettings radicaleSettings;
};
