#pragma once

#include "testkit/testca.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class QNetworkAccessManager;

// Debian's Radicale as the CardDAV server of PhonebookPull's tests: 127.0.0.1 on a free port,
// TLS from a CA of the test's own, one htpasswd user, rights owner_only, its storage in a
// temporary folder. Address books and cards are made through its own HTTP interface (MKCOL,
// PUT, DELETE), so what it serves is what a real client would see. Stopped when destroyed.
class RadicaleServer {
public:
    RadicaleServer();
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    static QString Binary(); // empty when Radicale is not installed

    // False (and why, with Radicale's log) when it does not answer within a few seconds.
    bool Start(const QString& user, const QString& password, QString* error);

    // Holds the server where it is, or lets it go on: while it is held, the system still takes
    // a connection but nothing answers it (a server that hangs mid-request).
    void Pause();
    void Resume();

    QString base() const { return QStringLiteral("https://localhost:%1").arg(port_); }
    QString caFile() const { return ca_.caFile; }
    // The collection /<user>/<name>/ as an absolute, percent-encoded URL.
    QString collectionUrl(const QString& name) const;

    struct Response {
        int status = 0; // 0: no answer
        QByteArray body;
    };
    // As the user: sends the requests side by side and waits for all of them (bounded).
    QList<Response> Send(const QList<QByteArray>& methods, const QStringList& urls,
                         const QList<QByteArray>& bodies, const QByteArray& contentType);

    // An empty display name leaves the property out.
    bool CreateAddressBook(const QString& name, const QString& displayName, QString* error);
    bool CreateCalendar(const QString& name, const QString& displayName, QString* error);
    // Creates or replaces <book>/<resource> for each entry.
    bool PutCards(const QString& book, const QMap<QString, QByteArray>& cards, QString* error);
    bool DeleteCard(const QString& book, const QString& resource, QString* error);
    // Writes the cards straight into the storage of a book made with CreateAddressBook, for
    // benchmarks that need thousands (a PUT each would take minutes: Radicale syncs each one).
    bool SeedCards(const QString& book, const QMap<QString, QByteArray>& cards, QString* error);
    // What a GET of each resource serves: the server's own rendering of each card.
    QMap<QString, QByteArray> ServedCards(const QString& book, const QStringList& resources,
                                          QString* error);

private:
    bool CreateCollection(const QString& name, const QByteArray& type, const QString& displayName,
                          QString* error);
    QString log() const;

    QTemporaryDir dir_;
    TestCa ca_;
    QProcess process_;
    quint16 port_ = 0;
    QString user_, password_;
    QNetworkAccessManager* network_;
};
