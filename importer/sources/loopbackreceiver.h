#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The one-shot listener on 127.0.0.1 that the browser is redirected to after the consent page
// ("http://127.0.0.1:<port>/?code=…&state=…"). Only a request carrying this attempt's state
// ends it; anything else is answered and ignored. The browser is told in plain words to go back
// to PhonebookPull. Lives on the window's thread.
class LoopbackReceiver : public QObject {
    Q_OBJECT
public:
    explicit LoopbackReceiver(QObject* parent = nullptr);
    ~LoopbackReceiver() override;

    // False when no loopback port could be had.
    bool Listen();
    QString RedirectUri() const;
    // The state of the attempt whose answer is awaited (known once the port is).
    void Expect(const QString& state) { state_ = state; }

signals:
    // Once: the code, or the provider's error (e.g. "access_denied") with an empty code.
    void Finished(const QString& code, const QString& error);

private:
    void Accept();
    void Read(QTcpSocket* socket);
    // A whole request's head has come: the awaited redirect ends the wait, anything else is
    // answered and ignored.
    void Handle(QTcpSocket* socket, const QList<QByteArray>& requestLine);
    void Answer(QTcpSocket* socket, int status, const QString& text);

    QString state_;
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> requests_; // what each connection sent so far
    bool done_ = false;
};
