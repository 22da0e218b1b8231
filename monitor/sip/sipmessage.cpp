#include "monitor/sip/sipmessage.h"

#include "common/textfile.h"

namespace {

struct KnownName {
    const char* compact;
    const char* full;
};

// RFC 3261 §7.3.3 and the extensions that name compact forms.
constexpr KnownName kNames[] = {
    {"i", "Call-ID"},
    {"m", "Contact"},
    {"e", "Content-Encoding"},
    {"l", "Content-Length"},
    {"c", "Content-Type"},
    {"f", "From"},
    {"s", "Subject"},
    {"k", "Supported"},
    {"t", "To"},
    {"v", "Via"},
    {"o", "Event"},
    {"u", "Allow-Events"},
    {"r", "Refer-To"},
    {nullptr, "CSeq"},
    {nullptr, "Expires"},
    {nullptr, "WWW-Authenticate"},
    {nullptr, "Proxy-Authenticate"},
    {nullptr, "Max-Forwards"},
    {nullptr, "User-Agent"},
    {nullptr, "Authorization"},
};

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// "SIP/2.0 200 OK": the status, when the line is a status line.
int StatusOf(QStringView line) {
    if (!line.startsWith(QLatin1String("SIP/"), Qt::CaseInsensitive))
        return 0;
    const QList<QStringView> words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return 0;
    bool ok = false;
    const int status = words.at(1).toInt(&ok);
    return ok && status >= 100 && status <= 699 ? status : 0;
}

} // namespace

QString CanonicalHeaderName(QStringView name) {
    const QStringView trimmed = name.trimmed();
    // Names are compared only where the lengths agree: every header of every datagram comes
    // through here.
    for (const KnownName& known : kNames) {
        const QLatin1StringView full(known.full);
        if (known.compact && trimmed.size() == 1 &&
            trimmed.compare(QLatin1StringView(known.compact), Qt::CaseInsensitive) == 0)
            return full;
        if (trimmed.size() == full.size() && trimmed.compare(full, Qt::CaseInsensitive) == 0)
            return full;
    }
    return trimmed.toString();
}

SipMessage ParseSipMessage(const QString& text) {
    SipMessage message;
    TextLines lines(text); // the body after the headers is never split
    QStringView start;
    if (!lines.Next(&start))
        return message;
    if (const int status = StatusOf(start)) {
        message.isResponse = true;
        message.status = status;
    } else {
        const QList<QStringView> words = start.split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty() && !words.first().startsWith(QLatin1String("SIP/"))) {
            message.isRequest = true;
            message.method = words.first().toString();
            message.requestUri = words.value(1).toString();
        }
    }
    for (QStringView line; lines.Next(&line);) {
        if (line.isEmpty())
            break; // the end of the headers
        if (IsBlank(line.at(0)) && !message.headers.isEmpty()) {
            message.headers.last().second += u' ' + line.trimmed().toString(); // folded onto it
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        message.headers.append(
            {CanonicalHeaderName(line.left(colon)), line.sliced(colon + 1).trimmed().toString()});
    }
    return message;
}

QString SipMessage::Header(const QString& name) const {
    const QString wanted = CanonicalHeaderName(name);
    for (const auto& [key, value] : headers)
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

QStringList SipMessage::Headers(const QString& name) const {
    const QString wanted = CanonicalHeaderName(name);
    QStringList values;
    for (const auto& [key, value] : headers)
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            values.append(value);
    return values;
}

bool SipMessage::Has(const QString& name) const {
    const QString wanted = CanonicalHeaderName(name);
    for (const auto& header : headers)
        if (header.first.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

qint64 SipMessage::CSeqNumber() const {
    return Header(QStringLiteral("CSeq"))
        .section(u' ', 0, 0, QString::SectionSkipEmpty)
        .toLongLong();
}

QString SipMessage::CSeqMethod() const {
    return Header(QStringLiteral("CSeq")).section(u' ', 1, 1, QString::SectionSkipEmpty);
}

NameAddr ParseNameAddr(const QString& value) {
    NameAddr result;
    QString rest = value.trimmed();
    if (rest.startsWith(u'"')) {
        qsizetype i = 1;
        QString name;
        for (; i < rest.size() && rest.at(i) != u'"'; ++i) {
            if (rest.at(i) == u'\\' && i + 1 < rest.size())
                ++i; // a quoted pair
            name += rest.at(i);
        }
        result.displayName = name;
        rest = rest.mid(i + 1).trimmed();
    }
    const qsizetype open = rest.indexOf(u'<');
    if (open >= 0) {
        if (result.displayName.isEmpty())
            result.displayName = rest.left(open).trimmed();
        const qsizetype close = rest.indexOf(u'>', open);
        result.uri = rest.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
        return result;
    }
    // No angle brackets: a bare URI, its header parameters after the first ";".
    const QString bare = rest.section(u';', 0, 0).trimmed();
    if (bare.contains(u':'))
        result.uri = bare;
    else if (result.displayName.isEmpty())
        result.displayName = bare;
    return result;
}

bool IsTelephoneNumber(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit() && c != u'+' && c != u'*' && c != u'#')
            return false;
    return true;
}

QString PartyNumber(const QString& value) {
    const NameAddr party = ParseNameAddr(value);
    if (IsTelephoneNumber(party.displayName) || party.displayName == QLatin1String("Anonymous"))
        return party.displayName;
    const qsizetype colon = party.uri.indexOf(u':');
    const QString scheme = party.uri.left(colon).toLower();
    if (colon < 0 || (scheme != QLatin1String("sip") && scheme != QLatin1String("sips") &&
                      scheme != QLatin1String("tel")))
        return party.displayName;
    QString user = party.uri.mid(colon + 1);
    if (scheme != QLatin1String("tel")) {
        const qsizetype at = user.indexOf(u'@');
        user = at < 0 ? QString() : user.left(at); // sip:host alone has no user
    }
    user = user.section(u';', 0, 0); // URI parameters (tel:...;phone-context=)
    if (user.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Anonymous");
    return user;
}
