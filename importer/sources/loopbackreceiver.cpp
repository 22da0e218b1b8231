/*
 * Turns the raw bytes of a loopback connection into the single answer of a browser sign-in. Listen
 * must succeed before RedirectUri can name a real port, and Expect must be called before a
 * redirect can match. Accept ties each connection to Read, which gathers bytes in requests_ until
 * the head is complete; Handle then judges the request line alone. Answer writes a small page and
 * closes that connection, while the listener stays open until the awaited redirect has come.
 */
#include "importer/sources/loopbackreceiver.h"

#include <QHash>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace {
constexpr qsizetype kMaxRequest = 16 * 1024; // a redirect's request line and headers
}

LoopbackReceiver::LoopbackReceiver(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackReceiver::Accept);
}

LoopbackReceiver::~LoopbackReceiver() {
    // The connections still open go first, quietly: their signals must not reach a half-gone
    // receiver.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool LoopbackReceiver::Listen() {
    // Port 0 lets the system pick a free port; serverPort() gives its number afterwards.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackReceiver::RedirectUri() const {
    // The path is the bare "/" that Handle compares with, so the two must change together.
    return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
}

void LoopbackReceiver::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // A pending socket starts as the server's child; as the receiver's direct child it is
        // found by the destructor.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            requests_.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackReceiver::Read(QTcpSocket* socket) {
    QByteArray& request = requests_[socket];
    request += socket->readAll();
    // Checked before the end of the head is looked for: 16385 bytes are dropped even if they hold
    // a complete head.
    if (request.size() > kMaxRequest) {
        requests_.remove(socket);
        socket->abort();
        return;
    }
    if (request.indexOf("\r\n\r\n") < 0)
        return; // the head is not complete yet
    // "GET /?code=a&state=b HTTP/1.1" gives three words, the target in the middle. They are copied
    // out before the buffer they came from is removed.
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    requests_.remove(socket);
    Handle(socket, line);
}

void LoopbackReceiver::Handle(QTcpSocket* socket, const QList<QByteArray>& requestLine) {
    const QString notAwaited =
        QStringLiteral("PhonebookPull が待っているのはサインインの戻りだけです。");
    if (requestLine.size() != 3 || requestLine[0] != "GET")
        return Answer(socket, 405, notAwaited);
    const QUrl target(QString::fromLatin1(requestLine[1]));
    // The redirect's query is form-encoded: "+" stands for a blank.
    const QUrlQuery query(target.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%20")));
    // Until Expect is called state_ is empty, and a request without a state would equal it; the
    // isEmpty test turns that away.
    if (done_ || state_.isEmpty() || target.path() != QStringLiteral("/") ||
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state_)
        return Answer(socket, 404, notAwaited);
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (code.isEmpty() && error.isEmpty())
        return Answer(socket, 400, QStringLiteral("サインインの戻りにコードがありません。"));
    // Closing the server stops new connections only; done_ turns away those already accepted.
    done_ = true;
    server_.close(); // one sign-in, one answer: nothing else may bring a code afterwards
    Answer(socket, 200,
           code.isEmpty()
               ? QStringLiteral("アクセスは許可されませんでした。PhonebookPull に戻ってください。")
               : QStringLiteral("サインインしました。このページを閉じて PhonebookPull に戻って"
                                "ください。"));
    // If both values came, the code wins and the error is dropped.
    emit Finished(code, code.isEmpty() ? error : QString());
}

void LoopbackReceiver::Answer(QTcpSocket* socket, int status, const QString& text) {
    static const QHash<int, QByteArray> kReasons = {
        {200, "OK"}, {400, "Bad Request"}, {404, "Not Found"}, {405, "Method Not Allowed"}};
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                            "<title>PhonebookPull</title></head><body><p>" +
                            text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + kReasons.value(status) +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(page.size()) +
                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page);
    // Bytes still waiting to be written go out before the socket closes.
    socket->disconnectFromHost();
}
