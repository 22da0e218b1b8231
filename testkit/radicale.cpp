/*
 * Runs a CalDAV and CardDAV server on loopback over TLS, with its files in a temporary folder, and
 * talks to it over HTTP. Start makes the certificate, the single user and the configuration, and
 * has to succeed before requests are sent. The collection and card methods build their addresses
 * with collectionUrl and go through Send, which logs in with the credentials Start stored and
 * returns the responses in the order of the URLs. SeedCards goes another way and writes into the
 * server's storage folder directly.
 */
#include "testkit/radicale.h"

#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <csignal>

namespace {

// The probe closes on return, so the port is free for the server but could be taken by another
// program first; Start therefore tries more than once.
quint16 FreeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WriteOrSay(const QString& path, const QByteArray& text, QString* error) {
    if (WriteFile(path, text))
        return true;
    *error = "cannot write " + path;
    return false;
}

} // namespace

RadicaleServer::RadicaleServer() : network_(new QNetworkAccessManager) {}

RadicaleServer::~RadicaleServer() {
    delete network_;
    Resume(); // a held process would take its polite end only when let go
    StopProcess(process_);
}

// The kernel still completes connections to a stopped process while its queue has room, so a
// client meets a server that accepts and then stays silent, not one that refuses. The state is
// checked because processId() is 0 without a process, and kill with 0 would signal the test's
// whole process group.
void RadicaleServer::Pause() {
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), SIGSTOP);
}

void RadicaleServer::Resume() {
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), SIGCONT);
}

QString RadicaleServer::Binary() {
    return QStandardPaths::findExecutable("radicale");
}

// Read from the file at each call, so it also works while the server runs. Empty when the file
// cannot be opened.
QString RadicaleServer::log() const {
    QFile file(dir_.filePath("radicale.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool RadicaleServer::Start(const QString& user, const QString& password, QString* error) {
    user_ = user;
    password_ = password;
    if (Binary().isEmpty()) {
        *error = "radicale is not installed";
        return false;
    }
    // The order matters: the folder must exist before the certificate and the user list are
    // written into it. The list holds one "name:password" line in clear text, matching the "plain"
    // encryption set in the configuration.
    if (!dir_.isValid() || !MakeTestCa(dir_.path(), &ca_, error) ||
        !WriteOrSay(dir_.filePath("users"), (user + ':' + password + '\n').toUtf8(), error))
        return false;
    // Each attempt takes a new port and rewrites the configuration with it. After three failures
    // the error describes the last one; after a late success it may still hold the text of an
    // earlier attempt.
    for (int attempt = 0; attempt < 3; ++attempt) { // a port taken meanwhile
        port_ = FreeTcpPort();
        // delay = 0: a wrong password is refused at once, not after Radicale's usual second.
        const QString config = QStringLiteral("[server]\n"
                                              "hosts = 127.0.0.1:%1\n"
                                              "ssl = True\n"
                                              "certificate = %2\n"
                                              "key = %3\n"
                                              "max_connections = 20\n"
                                              "[auth]\n"
                                              "type = htpasswd\n"
                                              "htpasswd_filename = %4\n"
                                              "htpasswd_encryption = plain\n"
                                              "delay = 0\n"
                                              "[rights]\n"
                                              "type = owner_only\n"
                                              "[storage]\n"
                                              "filesystem_folder = %5\n"
                                              "[web]\n"
                                              "type = none\n"
                                              "[logging]\n"
                                              "level = warning\n")
                                   .arg(port_)
                                   .arg(ca_.certFile, ca_.keyFile, dir_.filePath("users"),
                                        dir_.filePath("collections"));
        if (!WriteOrSay(dir_.filePath("config"), config.toUtf8(), error))
            return false;
        // Opening the file for output empties it, so the log covers the current attempt. Merged
        // channels send standard error there too, and a file, unlike a pipe, needs nobody reading
        // it to keep the server from blocking.
        process_.setStandardOutputFile(dir_.filePath("radicale.log"));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(Binary(), {"--config", dir_.filePath("config")});
        // The wait ends on a connection or on the end of the process, so a server that gives up
        // early does not cost the full 10 s. The state is asked again afterwards, because a true
        // result alone does not say which of the two happened.
        const bool answers = WaitUntil(
            [&] {
                if (process_.state() == QProcess::NotRunning)
                    return true;
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port_);
                return probe.waitForConnected(200);
            },
            10000);
        if (answers && process_.state() == QProcess::Running)
            return true;
        *error = QStringLiteral("radicale did not answer on port %1 within 10 s: %2")
                     .arg(port_)
                     .arg(log());
        // The process may still be running without answering, and QProcess cannot start another
        // until it has ended.
        StopProcess(process_);
    }
    return false;
}

// The user's name is the first path part, since "owner_only" limits a login to its own folder. For
// user "anna" and name "my book" the path is "/anna/my%20book/"; the closing slash lets callers
// append a resource name.
QString RadicaleServer::collectionUrl(const QString& name) const {
    QUrl url(base());
    url.setPath('/' + user_ + '/' + name + '/');
    return url.toString(QUrl::FullyEncoded);
}

// The lists run in parallel: methods needs an entry for each URL, while bodies may be shorter, a
// lacking one being sent empty. An empty contentType leaves that header out.
QList<RadicaleServer::Response> RadicaleServer::Send(const QList<QByteArray>& methods,
                                                     const QStringList& urls,
                                                     const QList<QByteArray>& bodies,
                                                     const QByteArray& contentType) {
    QList<Response> responses(urls.size());
    QList<QNetworkReply*> replies;
    // Basic login is the base64 of "user:password"; "u:p" becomes "dTpw". It goes with the first
    // request, without waiting for the server to ask.
    const QByteArray auth = "Basic " + (user_ + ':' + password_).toUtf8().toBase64();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities with the test's own for these requests, so the server's
    // certificate is accepted without turning verification off.
    tls.setCaCertificates(QSslCertificate::fromPath(ca_.caFile));
    for (qsizetype i = 0; i < urls.size(); ++i) {
        QNetworkRequest request{QUrl(urls[i], QUrl::StrictMode)};
        request.setRawHeader("Authorization", auth);
        request.setSslConfiguration(tls);
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        replies.append(network_->sendCustomRequest(request, methods[i], bodies.value(i)));
    }
    // All requests are under way before the wait begins, so the 60 s cover the whole batch and not
    // each request.
    WaitUntil(
        [&] {
            return std::all_of(replies.cbegin(), replies.cend(),
                               [](QNetworkReply* r) { return r->isFinished(); });
        },
        60000);
    for (qsizetype i = 0; i < replies.size(); ++i) {
        // A request that got no HTTP answer, for instance by timeout or a failed TLS handshake,
        // has no such attribute and yields status 0. Callers thus see it as one more unexpected
        // status.
        responses[i].status =
            replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        responses[i].body = replies[i]->readAll();
        // Ends a request still unfinished after the time limit; for a finished one it does
        // nothing. The body is read first, as the reply is deleted right after.
        replies[i]->abort();
        delete replies[i];
    }
    return responses;
}

bool RadicaleServer::CreateCollection(const QString& name, const QByteArray& type,
                                      const QString& displayName, QString* error) {
    // type is inserted as raw XML and must use the prefixes declared here, CR for CardDAV and C
    // for CalDAV. displayName is plain text and gets escaped: "A & B" is sent as "A &amp; B". When
    // it is empty, the property is left out altogether.
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<D:mkcol xmlns:D=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:resourcetype><D:collection/>" +
        type + "</D:resourcetype>" +
        (displayName.isEmpty()
             ? QByteArray()
             : "<D:displayname>" + displayName.toHtmlEscaped().toUtf8() + "</D:displayname>") +
        "</D:prop></D:set></D:mkcol>";
    const Response r =
        Send({"MKCOL"}, {collectionUrl(name)}, {body}, "application/xml; charset=utf-8").first();
    if (r.status == 201)
        return true;
    *error = QStringLiteral("MKCOL %1: %2 %3 %4")
                 .arg(name)
                 .arg(r.status)
                 .arg(QString::fromUtf8(r.body), log());
    return false;
}

bool RadicaleServer::CreateAddressBook(const QString& name, const QString& displayName,
                                       QString* error) {
    return CreateCollection(name, "<CR:addressbook/>", displayName, error);
}

bool RadicaleServer::CreateCalendar(const QString& name, const QString& displayName,
                                    QString* error) {
    return CreateCollection(name, "<C:calendar/>", displayName, error);
}

// The cards are sent together, not one after another, so when one is refused others may already be
// stored. The error names the first failure in the order of the keys.
bool RadicaleServer::PutCards(const QString& book, const QMap<QString, QByteArray>& cards,
                              QString* error) {
    QList<QByteArray> methods, bodies;
    QStringList urls;
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        methods.append("PUT");
        // Encoding the key keeps it a single path part: "a/b.vcf" becomes "a%2Fb.vcf" instead of a
        // file in a subfolder.
        urls.append(collectionUrl(book) + QUrl::toPercentEncoding(it.key()));
        bodies.append(it.value());
    }
    const QList<Response> responses = Send(methods, urls, bodies, "text/vcard; charset=utf-8");
    for (qsizetype i = 0; i < responses.size(); ++i) {
        // 201 answers a new card, 204 one that replaced an existing card.
        if (responses[i].status != 201 && responses[i].status != 204) {
            *error = QStringLiteral("PUT %1: %2 %3 %4")
                         .arg(urls[i])
                         .arg(responses[i].status)
                         .arg(QString::fromUtf8(responses[i].body), log());
            return false;
        }
    }
    return true;
}

bool RadicaleServer::DeleteCard(const QString& book, const QString& resource, QString* error) {
    const QString url = collectionUrl(book) + QUrl::toPercentEncoding(resource);
    const Response r = Send({"DELETE"}, {url}, {QByteArray()}, QByteArray()).first();
    if (r.status == 200 || r.status == 204)
        return true;
    *error = QStringLiteral("DELETE %1: %2 %3").arg(url).arg(r.status).arg(log());
    return false;
}

// One failed request discards the whole result, so an empty map goes with a text in error unless
// resources was empty too. The bodies are returned as the server sent them, keyed by the unencoded
// names.
QMap<QString, QByteArray>
RadicaleServer::ServedCards(const QString& book, const QStringList& resources, QString* error) {
    QStringList urls;
    for (const QString& resource : resources)
        urls.append(collectionUrl(book) + QUrl::toPercentEncoding(resource));
    const QList<Response> responses =
        Send(QList<QByteArray>(urls.size(), "GET"), urls, {}, QByteArray());
    QMap<QString, QByteArray> served;
    for (qsizetype i = 0; i < responses.size(); ++i) {
        if (responses[i].status != 200) {
            *error = QStringLiteral("GET %1: %2").arg(urls[i]).arg(responses[i].status);
            return {};
        }
        served.insert(resources[i], responses[i].body);
    }
    return served;
}

// Bypasses HTTP, which spares a request per card. The collection must have been created before,
// because its folder is looked for and not made. Keys serve as file names as they are, without the
// percent encoding used in URLs. A failed write leaves the cards before it in place.
bool RadicaleServer::SeedCards(const QString& book, const QMap<QString, QByteArray>& cards,
                               QString* error) {
    const QString folder =
        dir_.filePath(QStringLiteral("collections/collection-root/%1/%2").arg(user_, book));
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("no address book folder %1").arg(folder);
        return false;
    }
    for (auto it = cards.cbegin(); it != cards.cend(); ++it)
        if (!WriteOrSay(folder + u'/' + it.key(), it.value(), error))
            return false;
    return true;
}
