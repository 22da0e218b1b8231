#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// One HTTP client for the whole import (libcurl with OpenSSL): HTTP/1.1, redirects followed,
// cookies kept in memory between its requests, peer and host name always verified.
class HttpClient {
public:
    struct Reply {
        bool ok = false;    // a 2xx reply arrived
        int status = 0;     // 0: no reply at all
        QString statusLine; // as received, e.g. "HTTP/1.1 400 Bad Request"
        QByteArray body;
        QString error;                    // what failed, when nothing arrived
        QString effectiveUrl;             // after redirects: the base for relative hrefs
        bool certificateRejected = false; // the server's certificate could not be verified
        bool stopped = false;             // the stop flag ended it
    };

    // caFile: the CA certificates to trust; empty: the system's.
    explicit HttpClient(const QString& caFile = QString());
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Reply Post(const QString& url, const QByteArray& body, const QByteArray& contentType);
    Reply Get(const QString& url, const QList<QByteArray>& headers);
    // Any method with a body (WebDAV PROPFIND, REPORT); redirects keep the method and the body.
    Reply Request(const QByteArray& method, const QString& url, const QList<QByteArray>& headers,
                  const QByteArray& body);

    // Every request ends by this deadline (the whole import's time-out), and at once when the
    // flag turns true (the user cancels). Nothing set: only curl's own connect time-out.
    void SetLimits(QDeadlineTimer deadline, const std::atomic<bool>* stop);

    // Called with every piece of a reply's body as it arrives (on the requesting thread), until
    // set again; for progress while a long reply comes in.
    using Receiver = std::function<void(QByteArrayView piece)>;
    void SetReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

    // Only https:// requests and redirects (for requests that carry a secret).
    void SetHttpsOnly(bool httpsOnly) { httpsOnly_ = httpsOnly; }

    // The certificate (PEM) that the server of the URL presents, fetched without verifying it
    // and without sending anything of the user's (a HEAD request, no credentials), for the
    // user to decide on; empty (and why) when none can be had.
    QByteArray PeerCertificate(const QString& url, QString* error);

    // The reason given when the deadline ran out.
    static QString TimedOut();
    // The reason callers give when the stop flag ended a request.
    static QString Stopped();

private:
    Reply Perform(const QString& url, const QList<QByteArray>& headers, const QByteArray* body,
                  const QByteArray& method = QByteArray());

    struct Handle;
    std::unique_ptr<Handle> handle_;
    QByteArray caFile_;
    QDeadlineTimer deadline_ = QDeadlineTimer::Forever;
    const std::atomic<bool>* stop_ = nullptr;
    bool httpsOnly_ = false;
    Receiver receiver_;
};
