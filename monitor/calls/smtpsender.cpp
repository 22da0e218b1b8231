#include "monitor/calls/smtpsender.h"

#include <curl/curl.h>
#include <memory>

namespace {

struct Upload {
    const QByteArray& data;
    qsizetype offset = 0;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* userdata) {
    auto* upload = static_cast<Upload*>(userdata);
    const qsizetype room = qsizetype(size * count);
    const qsizetype n = qMin(room, upload->data.size() - upload->offset);
    memcpy(buffer, upload->data.constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

// libcurl asks about once a second, also while it waits for the server.
int KeepGoing(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::atomic<bool>*>(userdata);
    return stop && stop->load() ? 1 : 0;
}

bool CurlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// One SMTP exchange with the given TLS demand (CURLUSESSL_ALL or CURLUSESSL_NONE).
CURLcode Perform(const SmtpSettings& s, const QByteArray& message, long useSsl, char* errorText) {
    const CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return CURLE_FAILED_INIT;
    CURL* c = curl.get();

    const int port = SmtpPort(s.port);
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(port == 465 ? "smtps" : "smtp", s.server)
                               .arg(port)
                               .toUtf8();
    const QByteArray from = "<" + s.from.toUtf8() + ">";
    const QByteArray account = s.account.toUtf8();
    const QByteArray password = s.password.toUtf8();
    const QByteArray caFile = s.caFile.toLocal8Bit();

    curl_slist* list = nullptr;
    for (const QString& r : s.recipients) {
        curl_slist* next = curl_slist_append(list, ("<" + r.toUtf8() + ">").constData());
        if (!next) {
            curl_slist_free_all(list);
            return CURLE_OUT_OF_MEMORY;
        }
        list = next;
    }
    const CurlList recipients(list, &curl_slist_free_all);

    Upload upload{message};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(s.connectTimeoutSec));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(s.replyTimeoutSec));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(s.connectTimeoutSec + 4 * s.replyTimeoutSec));
    if (s.auth && !account.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, account.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    if (s.stop) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &KeepGoing);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(s.stop));
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    return curl_easy_perform(c);
}

} // namespace

int SmtpPort(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 587;
}

bool SendSmtpMessage(const SmtpSettings& s, const QByteArray& message, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!CurlReady())
        return fail(QStringLiteral("libcurl could not be initialised"));
    if (s.recipients.isEmpty())
        return fail(QStringLiteral("no recipient"));

    // TLS is demanded first (implicit on port 465, else STARTTLS); only a server that offers
    // no STARTTLS at all gets the plain exchange. A failed TLS set-up (an untrusted
    // certificate, say) never falls back to clear text.
    char errorText[CURL_ERROR_SIZE] = {};
    CURLcode result = Perform(s, message, CURLUSESSL_ALL, errorText);
    if (result == CURLE_USE_SSL_FAILED && SmtpPort(s.port) != 465) {
        errorText[0] = 0;
        result = Perform(s, message, CURLUSESSL_NONE, errorText);
    }
    if (result != CURLE_OK)
        return fail(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result)));
    return true;
}
