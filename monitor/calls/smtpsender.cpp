/*
 * Sends one finished message to an SMTP server through libcurl, blocking until it is done.
 * SendSmtpMessage runs Perform once or twice: the first exchange demands TLS, and its result code,
 * together with the Offer that WatchReplies filled from the server's replies, decides whether a
 * second follows and how. Each Perform uses a fresh handle and a fresh Upload. The callbacks run
 * inside easy_perform and work on objects that live on the callers' stacks.
 */
#include "monitor/calls/smtpsender.h"

#include "monitor/calls/curlapi.h"

#include <memory>

namespace {

// Refers to the caller's bytes without copying them, so the message must outlive the exchange. The
// offset starts at 0 in each Perform, so a second attempt sends the message from its beginning.
struct Upload {
    const QByteArray& data;
    qsizetype offset = 0;
};

// Hands over as much as fits and moves the offset on: 40000 bytes through a buffer of 16384 go as
// 16384, 16384 and 7232. A further call returns 0, which means the end of the data to libcurl.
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
    // Any value but 0 makes libcurl abort the transfer, so Perform then returns an error.
    return stop && stop->load() ? 1 : 0;
}

using CurlHandle = std::unique_ptr<CURL, void (*)(CURL*)>;
using CurlList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// What the server said of itself in its EHLO reply.
struct Offer {
    bool startTls = false;
    QByteArray auth; // the mechanisms after "AUTH", upper case
};

int WatchReplies(CURL*, curl_infotype type, char* data, size_t size, void* userdata) {
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto* offer = static_cast<Offer*>(userdata);
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed().toUpper();
    // A reply line is "250-" or "250 " and then the keyword, hence the cut at 4: "250-AUTH LOGIN
    // PLAIN" leaves "LOGIN PLAIN" in auth. A later AUTH line replaces an earlier one, while
    // startTls once set stays set.
    if (line.size() > 4 && line.startsWith("250")) {
        const QByteArray keyword = line.mid(4);
        if (keyword == "STARTTLS")
            offer->startTls = true;
        else if (keyword.startsWith("AUTH ") || keyword.startsWith("AUTH="))
            offer->auth = keyword.mid(5);
    }
    return 0;
}

bool Offers(const Offer& offer, const char* mechanism) {
    // Whole words are compared, so "LOGIN" is not found in "XLOGIN".
    return offer.auth.split(' ').contains(QByteArray(mechanism));
}

// One SMTP exchange with the given TLS demand (CURLUSESSL_ALL or CURLUSESSL_NONE) and SASL
// mechanism; what the server offered is noted in *offer.
CURLcode Perform(const CurlApi& api, const SmtpSettings& s, const QByteArray& message, long useSsl,
                 const char* mechanism, Offer* offer, char* errorText) {
    const CurlHandle curl(api.easy_init(), api.easy_cleanup);
    if (!curl)
        return CURLE_FAILED_INIT;
    CURL* c = curl.get();

    const int port = SmtpPort(s.port);
    // With smtps TLS starts along with the connection; with smtp the exchange opens in clear text
    // and useSsl decides whether STARTTLS must follow.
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
        // A failed append returns null and leaves the old list alive, so the result is held apart
        // until it is checked; otherwise the list could not be freed.
        curl_slist* next = api.slist_append(list, ("<" + r.toUtf8() + ">").constData());
        if (!next) {
            api.slist_free_all(list);
            return CURLE_OUT_OF_MEMORY;
        }
        list = next;
    }
    // libcurl does not copy this list, so it must live until easy_perform has returned.
    const CurlList recipients(list, api.slist_free_all);

    Upload upload{message};
    api.easy_setopt(c, CURLOPT_URL, url.constData());
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its timeouts, as they would hit the whole process.
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(c, CURLOPT_USE_SSL, useSsl);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host that was asked for.
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        api.easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(s.connectTimeoutSec));
    api.easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(s.replyTimeoutSec));
    // Caps the whole exchange, however many replies it takes: 10 s to connect and 30 s per reply
    // give 130 s.
    api.easy_setopt(c, CURLOPT_TIMEOUT, long(s.connectTimeoutSec + 4 * s.replyTimeoutSec));
    if (s.auth && !account.isEmpty()) {
        api.easy_setopt(c, CURLOPT_USERNAME, account.constData());
        api.easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        api.easy_setopt(c, CURLOPT_LOGIN_OPTIONS, mechanism);
    }
    if (s.stop) {
        // libcurl calls the progress function only when NOPROGRESS is off.
        api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &KeepGoing);
        api.easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(s.stop));
    }
    api.easy_setopt(c, CURLOPT_VERBOSE, 1L); // for the EHLO reply; nothing is printed
    api.easy_setopt(c, CURLOPT_DEBUGFUNCTION, &WatchReplies);
    api.easy_setopt(c, CURLOPT_DEBUGDATA, offer);
    api.easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    api.easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    api.easy_setopt(c, CURLOPT_READFUNCTION, &ReadMessage);
    api.easy_setopt(c, CURLOPT_READDATA, &upload);
    api.easy_setopt(c, CURLOPT_UPLOAD, 1L);
    api.easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    return api.easy_perform(c);
}

} // namespace

// Text that is no number from 1 to 65535 gives 587, the mail submission port: " 465 " is read as
// 465, while "", "0" and "70000" all give 587.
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
    QString why;
    const CurlApi* api = LoadCurl(&why);
    if (!api)
        return fail(why);
    if (s.recipients.isEmpty())
        return fail(QStringLiteral("no recipient"));

    // TLS is demanded first (implicit on port 465, else STARTTLS); only a server that offers
    // no STARTTLS at all gets the plain exchange. A STARTTLS offered and then refused, or a
    // failed TLS set-up (an untrusted certificate, say), never falls back to clear text.
    // Inside TLS a server without AUTH LOGIN (PLAIN only, as Dovecot often) gets AUTH PLAIN.
    char errorText[CURL_ERROR_SIZE] = {};
    Offer offer;
    CURLcode result = Perform(*api, s, message, CURLUSESSL_ALL, "AUTH=LOGIN", &offer, errorText);
    // Port 465 is left out because its TLS does not depend on STARTTLS, so a failure there never
    // leads to the plain exchange.
    if (result == CURLE_USE_SSL_FAILED && SmtpPort(s.port) != 465) {
        if (offer.startTls)
            return fail(QStringLiteral("the server offered STARTTLS and then refused it; nothing "
                                       "was sent in clear text"));
        // Cleared so that a text from the first exchange is not reported as the reason of the
        // second.
        errorText[0] = 0;
        result = Perform(*api, s, message, CURLUSESSL_NONE, "AUTH=LOGIN", &offer, errorText);
    } else if (result == CURLE_LOGIN_DENIED && !Offers(offer, "LOGIN") && Offers(offer, "PLAIN")) {
        errorText[0] = 0;
        result = Perform(*api, s, message, CURLUSESSL_ALL, "AUTH=PLAIN", &offer, errorText);
    }
    // Judges whichever exchange ran last; when libcurl left no detailed text, its general wording
    // for the code is used.
    if (result != CURLE_OK)
        return fail(QString::fromUtf8(errorText[0] ? errorText : api->easy_strerror(result)));
    return true;
}
