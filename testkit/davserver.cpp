/*
 * Runs a DAV server as a child process and talks to it over HTTPS as its user. Prepare makes the
 * folder's CA, StartProcess launches the program and waits for its port, and the collection and
 * card methods then go through Send, which pairs methods, URLs and bodies by index. Send takes the
 * credentials from user_ and password_ and its trust from ca_, and collectionUrl builds on
 * collections_, so these must be set before the first request. A failure comes back as false or an
 * empty map, with the reason in *error, which must not be null.
 */
#include "testkit/davserver.h"

#include "testkit/process.h"
#include "testkit/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <csignal>

namespace {

// Binding to port 0 makes the system pick a free port. The probe closes on return, so another
// process can take the port before the server binds it; StartProcess retries for that case.
quint16 FreeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

DavServer::DavServer() : network_(new QNetworkAccessManager) {}

DavServer::~DavServer() {
    // Ends the client's kept-open connections before the server is asked to stop.
    delete network_;
    Resume(); // a held process would take its polite end only when let go
    StopProcess(process_);
}

void DavServer::Pause() {
    // processId() is 0 when nothing runs, and kill with 0 would signal the test's own process
    // group; the state check prevents that.
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), SIGSTOP);
}

void DavServer::Resume() {
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), SIGCONT);
}

QString DavServer::log() const {
    QFile file(dir_.filePath("server.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString DavServer::collectionUrl(const QString& name) const {
    QUrl url(base());
    url.setPath(collections_ + name + '/');
    return url.toString(QUrl::FullyEncoded);
}

bool DavServer::Prepare(QString* error) {
    if (!dir_.isValid()) {
        *error = "no temporary folder";
        return false;
    }
    return MakeTestCa(dir_.path(), &ca_, error);
}

bool DavServer::StartProcess(const QString& program,
                             const std::function<QStringList(quint16 port)>& arguments,
                             QString* error) {
    for (int attempt = 0; attempt < 3; ++attempt) { // a port taken meanwhile
        port_ = FreeTcpPort();
        // The file is truncated at each start, so log() shows the latest attempt only.
        process_.setStandardOutputFile(dir_.filePath("server.log"));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, arguments(port_));
        // The wait also ends when the process has exited, which saves the rest of the 10 s; the
        // state check after it tells that apart from a server that accepts connections.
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
        *error = QStringLiteral("%1 did not answer on port %2 within 10 s: %3")
                     .arg(QFileInfo(program).fileName())
                     .arg(port_)
                     .arg(log());
        StopProcess(process_);
    }
    return false;
}

// The number of URLs sets the number of requests. methods needs an entry for each, while bodies
// may be shorter, since value(i) gives an empty body past its end. Responses keep the order of
// urls, whichever finishes first.
QList<DavServer::Response> DavServer::Send(const QList<QByteArray>& methods,
                                           const QStringList& urls, const QList<QByteArray>& bodies,
                                           const QByteArray& contentType) {
    QList<Response> responses(urls.size());
    QList<QNetworkReply*> replies;
    // Sent with the first request, so no 401 challenge has to be answered.
    const QByteArray auth = "Basic " + (user_ + ':' + password_).toUtf8().toBase64();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the system's roots for these requests: only a certificate from the test's CA is
    // accepted.
    tls.setCaCertificates(QSslCertificate::fromPath(ca_.caFile));
    for (qsizetype i = 0; i < urls.size(); ++i) {
        QNetworkRequest request{QUrl(urls[i], QUrl::StrictMode)};
        request.setRawHeader("Authorization", auth);
        request.setSslConfiguration(tls);
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        replies.append(network_->sendCustomRequest(request, methods[i], bodies.value(i)));
    }
    WaitUntil(
        [&] {
            return std::all_of(replies.cbegin(), replies.cend(),
                               [](QNetworkReply* r) { return r->isFinished(); });
        },
        60000);
    for (qsizetype i = 0; i < replies.size(); ++i) {
        // Without an HTTP reply the attribute is missing and toInt gives 0. The body is read
        // before abort, which closes the reply and ends a request still open after the 60 s.
        responses[i].status =
            replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        responses[i].body = replies[i]->readAll();
        replies[i]->abort();
        delete replies[i];
    }
    return responses;
}

bool DavServer::CreateCollection(const QString& name, const QByteArray& type,
                                 const QString& displayName, QString* error) {
    // The type goes in as raw XML and may use the prefixes declared here; the display name is free
    // text and is escaped.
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
    // A collection that already exists is not created again and counts as a failure.
    if (r.status == 201)
        return true;
    *error = QStringLiteral("MKCOL %1: %2 %3 %4")
                 .arg(name)
                 .arg(r.status)
                 .arg(QString::fromUtf8(r.body), log());
    return false;
}

bool DavServer::CreateAddressBook(const QString& name, const QString& displayName, QString* error) {
    return CreateCollection(name, "<CR:addressbook/>", displayName, error);
}

bool DavServer::CreateCalendar(const QString& name, const QString& displayName, QString* error) {
    return CreateCollection(name, "<C:calendar/>", displayName, error);
}

bool DavServer::PutCards(const QString& book, const QMap<QString, QByteArray>& cards,
                         QString* error) {
    QList<QByteArray> methods, bodies;
    QStringList urls;
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        methods.append("PUT");
        // The key is encoded whole, slashes included, so "a/b.vcf" stays one path segment,
        // a%2Fb.vcf.
        urls.append(collectionUrl(book) + QUrl::toPercentEncoding(it.key()));
        bodies.append(it.value());
    }
    const QList<Response> responses = Send(methods, urls, bodies, "text/vcard; charset=utf-8");
    for (qsizetype i = 0; i < responses.size(); ++i) {
        // 201 is a new card, 204 a replaced one. All requests have ended by now, so cards other
        // than the reported one may be stored even when this returns false.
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

bool DavServer::DeleteCard(const QString& book, const QString& resource, QString* error) {
    const QString url = collectionUrl(book) + QUrl::toPercentEncoding(resource);
    const Response r = Send({"DELETE"}, {url}, {QByteArray()}, QByteArray()).first();
    if (r.status == 200 || r.status == 204)
        return true;
    *error = QStringLiteral("DELETE %1: %2 %3").arg(url).arg(r.status).arg(log());
    return false;
}

QMap<QString, QByteArray> DavServer::ServedCards(const QString& book, const QStringList& resources,
                                                 QString* error) {
    QStringList urls;
    for (const QString& resource : resources)
        urls.append(collectionUrl(book) + QUrl::toPercentEncoding(resource));
    const QList<Response> responses =
        Send(QList<QByteArray>(urls.size(), "GET"), urls, {}, QByteArray());
    QMap<QString, QByteArray> served;
    for (qsizetype i = 0; i < responses.size(); ++i) {
        // One failed GET discards the whole result. An empty list of resources gives an empty map
        // too, but leaves *error untouched.
        if (responses[i].status != 200) {
            *error = QStringLiteral("GET %1: %2").arg(urls[i]).arg(responses[i].status);
            return {};
        }
        served.insert(resources[i], responses[i].body);
    }
    return served;
}
