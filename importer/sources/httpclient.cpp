#include "importer/sources/httpclient.h"

#include "importer/sources/servertrust.h"

#include <QFile>
#include <curl/curl.h>

namespace {

const char* const kAccept =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char* const kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// Where a reply's body goes: kept whole, and shown to the receiver as it arrives.
struct BodySink {
    QByteArray* body;
    const HttpClient::Receiver* receiver;
};

size_t AppendBody(char* data, size_t size, size_t count, void* userdata) {
    const auto* sink = static_cast<const BodySink*>(userdata);
    sink->body->append(data, qsizetype(size * count));
    if (*sink->receiver)
        (*sink->receiver)(QByteArrayView(data, qsizetype(size * count)));
    return size * count;
}

// Keeps the status line of the last response (after redirects, the final one).
size_t KeepStatusLine(char* data, size_t size, size_t count, void* userdata) {
    // curl passes one header line per call, without a terminating zero, so the length must be
    // given; trimmed() drops the line ending.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/"))
        *static_cast<QString*>(userdata) = QString::fromLatin1(line);
    return size * count;
}

// Asked about once a second, also while nothing arrives.
int KeepGoing(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::atomic<bool>*>(userdata);
    // A non-zero result makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // ReadOutcome looks for.
    return stop && stop->load() ? 1 : 0;
}

// The failures where the server's certificate, or the CA file meant to verify it, is at fault.
bool CertificateRejected(CURLcode result) {
    switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

// curl_slist_append copies each string, so the header arrays need not outlive this call; the
// caller frees the list after the transfer.
curl_slist* HeaderList(const QList<QByteArray>& headers) {
    curl_slist* list = curl_slist_append(nullptr, kAccept);
    for (const QByteArray& header : headers)
        list = curl_slist_append(list, header.constData());
    // A name with nothing after the colon removes that header: curl then does not announce a
    // larger body with "Expect: 100-continue" and wait for the server's consent.
    return curl_slist_append(list, "Expect:");
}

// Where and how: HTTP/1.1, the headers, redirects followed, the protocols allowed, the peer and
// its host name always verified — a server whose certificate the user pinned against that
// certificate alone (its name inside may differ from the address).
void SetTarget(CURL* c, const QByteArray& url, curl_slist* headers, bool httpsOnly,
               const QByteArray& caFile) {
    const QByteArray pinned = QFile::encodeName(PinnedCertificateFile(QString::fromUtf8(url)));
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, httpsOnly ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, httpsOnly ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, pinned.isEmpty() ? 2L : 0L);
    // The handle is reused: each request names its CA file, the system's by default.
    static const char* const kSystemCa = curl_version_info(CURLVERSION_NOW)->cainfo;
    curl_easy_setopt(c, CURLOPT_CAINFO,
                     !pinned.isEmpty()  ? pinned.constData()
                     : caFile.isEmpty() ? kSystemCa
                                        : caFile.constData());
}

// The request ends by the deadline, and at once when the stop flag turns true.
void SetLimitsOf(CURL* c, QDeadlineTimer deadline, const std::atomic<bool>* stop) {
    // Keeps curl from using signals for its time-outs, which matters when requests run on a worker
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // To curl 0 means no time limit, so a deadline with 0 ms left is passed as 1 ms, and only a
    // deadline that is forever becomes 0.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                     deadline.isForever() ? 0L : long(qMax<qint64>(1, deadline.remainingTime())));
    // curl calls the progress function only when NOPROGRESS is 0, so it is switched on only if
    // there is a flag to watch.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, stop ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &KeepGoing);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
}

// The handle is reused: a custom method must not leak into the next Post or Get. Redirects of
// a WebDAV request (301 from /.well-known) keep the method and the body (POSTREDIR).
void SetMethod(CURL* c, const QByteArray& method, const QByteArray* body) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.isEmpty() ? nullptr : method.constData());
    curl_easy_setopt(c, CURLOPT_POSTREDIR, method.isEmpty() ? 0L : long(CURL_REDIR_POST_ALL));
    if (body) {
        // This selects a request with a body; a custom method then replaces only the verb, so
        // PROPFIND is sent with its body just as a POST would be.
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying the bytes, so the body must stay alive and
        // unchanged until the transfer ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
    } else {
        // Returns the handle to GET after an earlier request with a body.
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
}

void SetBodySink(CURL* c, HttpClient::Reply* reply, BodySink* sink, char* errorText) {
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &KeepStatusLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply->statusLine);
}

// What came of the request: the status, or why nothing (the deadline, the stop, an error).
void ReadOutcome(CURL* c, CURLcode result, const char* errorText, QDeadlineTimer deadline,
                 const std::atomic<bool>* stop, HttpClient::Reply* reply) {
    char* effective = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        reply->effectiveUrl = QString::fromUtf8(effective);
    reply->certificateRejected = CertificateRejected(result);
    // Both conditions are needed: the flag may turn true just after a transfer has ended for
    // another reason.
    reply->stopped = result == CURLE_ABORTED_BY_CALLBACK && stop && stop->load();
    // The 30-second connect limit gives the same curl code, so the deadline is checked too. With a
    // minute still left, a failed connect reports curl's own text instead.
    if (result == CURLE_OPERATION_TIMEDOUT && !deadline.isForever() && deadline.hasExpired())
        reply->error = HttpClient::TimedOut();
    else if (result != CURLE_OK)
        reply->error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
    // A transfer that broke off keeps status 0, even if a status line and part of the body had
    // arrived; callers take 0 as a failed request.
    if (result != CURLE_OK)
        return;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply->status = int(status);
    // A 404 leaves ok false but error empty, as the server did reply; the status line then tells
    // what happened.
    reply->ok = status >= 200 && status < 300;
}

} // namespace

struct HttpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

QString HttpClient::TimedOut() {
    return QStringLiteral("時間切れです（プロバイダーが時間内に応答しませんでした）");
}

QString HttpClient::Stopped() {
    return QStringLiteral("中止しました");
}

HttpClient::HttpClient(const QString& caFile)
    : handle_(std::make_unique<Handle>()), caFile_(caFile.toLocal8Bit()) {
    // A function-level static runs the global initialisation once per process, even with several
    // clients on several threads. If it fails, the handle stays null and Perform reports that.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready)
        return;
    handle_->curl = curl_easy_init();
    if (handle_->curl)
        curl_easy_setopt(handle_->curl, CURLOPT_COOKIEFILE, ""); // cookies in memory
}

// Defined here because unique_ptr needs the complete Handle type to destroy it.
HttpClient::~HttpClient() = default;

// Only the pointer is kept, so the flag must outlive the requests made with it.
void HttpClient::SetLimits(QDeadlineTimer deadline, const std::atomic<bool>* stop) {
    deadline_ = deadline;
    stop_ = stop;
}

HttpClient::Reply HttpClient::Post(const QString& url, const QByteArray& body,
                                   const QByteArray& contentType) {
    return Perform(url, {"Content-Type: " + contentType}, &body);
}

HttpClient::Reply HttpClient::Get(const QString& url, const QList<QByteArray>& headers) {
    return Perform(url, headers, nullptr);
}

HttpClient::Reply HttpClient::Request(const QByteArray& method, const QString& url,
                                      const QList<QByteArray>& headers, const QByteArray& body) {
    return Perform(url, headers, &body, method);
}

QByteArray HttpClient::PeerCertificate(const QString& url, QString* error) {
    CURL* c = curl_easy_init();
    if (!c) {
        *error = QStringLiteral("the HTTP client could not be initialised");
        return {};
    }
    const QByteArray target = url.toUtf8();
    QByteArray ignored;
    const Receiver none;
    BodySink sink{&ignored, &none};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // Only to look at what it presents: nothing of the user's goes with this request.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(c, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    SetLimitsOf(c, deadline_, stop_);
    QByteArray pem;
    const CURLcode result = curl_easy_perform(c);
    curl_certinfo* info = nullptr;
    if (result == CURLE_OK && curl_easy_getinfo(c, CURLINFO_CERTINFO, &info) == CURLE_OK && info &&
        info->num_of_certs > 0)
        for (curl_slist* field = info->certinfo[0]; field; field = field->next)
            if (qstrncmp(field->data, "Cert:", 5) == 0)
                pem = QByteArray(field->data + 5);
    if (pem.isEmpty())
        *error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
    curl_easy_cleanup(c);
    return pem;
}

HttpClient::Reply HttpClient::Perform(const QString& url, const QList<QByteArray>& headers,
                                      const QByteArray* body, const QByteArray& method) {
    Reply reply;
    CURL* c = handle_->curl;
    if (!c || deadline_.hasExpired()) {
        reply.error = c ? TimedOut() : QStringLiteral("the HTTP client could not be initialised");
        return reply;
    }
    curl_slist* list = HeaderList(headers);
    const QByteArray target = url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    SetTarget(c, target, list, httpsOnly_, caFile_);
    SetLimitsOf(c, deadline_, stop_);
    SetMethod(c, method, body);
    BodySink sink{&reply.body, &receiver_};
    SetBodySink(c, &reply, &sink, errorText);
    const CURLcode result = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    ReadOutcome(c, result, errorText, deadline_, stop_, &reply);
    return reply;
}
