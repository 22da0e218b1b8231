#pragma once

#include "testkit/testca.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class QNetworkAccessManager;

// A real CardDAV server of PhonebookPull's tests (Radicale, Xandikos): 127.0.0.1 on a free
// port, TLS from a CA of the test's own, its storage in a temporary folder. Address books and
// cards are made through its own HTTP interface (MKCOL, PUT, DELETE), so what it serves is what
// a real client would see. Stopped when destroyed.
class DavServer {
public:
    DavServer();
    virtual ~DavServer();
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;

    // Holds the server where it is, or lets it go on: while it is held, the system still takes
    // a connection but nothing answers it (a server that hangs mid-request).
    void Pause();
    void Resume();

    QString base() const { return QStringLiteral("https://localhost:%1").arg(port_); }
    QString caFile() const { return ca_.caFile; }
    QString certFile() const { return ca_.certFile; } // the certificate the server presents
    // The address book <name> as an absolute, percent-encoded URL.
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
    // What a GET of each resource serves: the server's own rendering of each card.
    QMap<QString, QByteArray> ServedCards(const QString& book, const QStringList& resources,
                                          QString* error);

protected:
    // Starts the server with a free port put in (StartProcess's arguments make it listen
    // there), until it takes connections; false (and why, with its log) when it does not.
    bool StartProcess(const QString& program,
                      const std::function<QStringList(quint16 port)>& arguments, QString* error);
    QString log() const;
    bool Prepare(QString* error); // the folder and the CA

    QTemporaryDir dir_;
    TestCa ca_;
    QString collections_; // the path of the address books' home, "/" at both ends
    QString user_, password_;

private:
    bool CreateCollection(const QString& name, const QByteArray& type, const QString& displayName,
                          QString* error);

    QProcess process_;
    quint16 port_ = 0;
    QNetworkAccessManager* network_;
};

// Starts a server (RadicaleServer, XandikosServer) for the account taro / app-Pa55 with one
// address book holding the cards; false (and why) at the first step that fails.
template <typename Server>
bool StartWithBook(Server& server, const QString& book, const QString& displayName,
                   const QMap<QString, QByteArray>& cards, QString* error) {
    return server.Start(QStringLiteral("taro"), QStringLiteral("app-Pa55"), error) &&
           server.CreateAddressBook(book, displayName, error) &&
           server.PutCards(book, cards, error);
}
