/*
 * Turns a datagram's text into a SipMessage and answers questions about its headers and the
 * parties they name. ParseSipMessage reads the start line, then stores each header as a pair of
 * views; known names are replaced by their full form, so that lookups, which translate the wanted
 * name the same way, find compact and full spellings alike. The views point into the message's own
 * text, its joined folded lines or the shared name table, so none of these may change while fields
 * refer to them. PartyNumber builds on ParseNameAddr to get a telephone number from a From or To
 * value.
 */
#include "monitor/sip/sipmessage.h"

#include "common/textfile.h"

namespace {

// One header name; compact is null where there is no short form, which KnownFullName tests before
// comparing.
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
    // 0 means "no status line" to the caller, which the range keeps apart from real codes:
    // "SIP/2.0 99" gives 0 as well.
    return ok && status >= 100 && status <= 699 ? status : 0;
}

} // namespace

namespace {

// The full name of a known header, shared (no copy per datagram); null for another name.
const QString* KnownFullName(QStringView trimmed) {
    // Built once and never changed, because the name views of parsed messages point into these
    // strings. Entry i belongs to kNames[i], so both lists must keep the same order.
    static const QList<QString> full = [] {
        QList<QString> names;
        for (const KnownName& known : kNames)
            names.append(QString::fromLatin1(known.full));
        return names;
    }();
    // Names are compared only where the lengths agree: every header of every datagram comes
    // through here.
    for (qsizetype i = 0; i < full.size(); ++i) {
        const char* compact = kNames[i].compact;
        if (compact && trimmed.size() == 1 &&
            trimmed.compare(QLatin1StringView(compact), Qt::CaseInsensitive) == 0)
            return &full[i];
        if (trimmed.size() == full[i].size() && trimmed.compare(full[i], Qt::CaseInsensitive) == 0)
            return &full[i];
    }
    return nullptr;
}

} // namespace

// An unknown name keeps its own letter case, so lookups still have to compare without regard to
// case.
QString CanonicalHeaderName(QStringView name) {
    const QStringView trimmed = name.trimmed();
    const QString* known = KnownFullName(trimmed);
    return known ? *known : trimmed.toString();
}

SipMessage ParseSipMessage(const QString& text) {
    SipMessage message;
    // Stored before anything is cut from it: the views must refer to the text the message keeps,
    // not to the caller's string.
    message.text_ = text;
    TextLines lines(message.text_); // the body after the headers is never split
    QStringView start;
    if (!lines.Next(&start))
        return message;
    if (const int status = StatusOf(start)) {
        message.isResponse = true;
        message.status = status;
    } else {
        const QList<QStringView> words = start.split(u' ', Qt::SkipEmptyParts);
        // A line such as "SIP/2.0 99" has no valid status and is no request either: both flags
        // stay false, though its headers are still read.
        if (!words.isEmpty() && !words.first().startsWith(QLatin1String("SIP/"))) {
            message.isRequest = true;
            message.method = words.first().toString();
            message.requestUri = words.value(1).toString();
        }
    }
    for (QStringView line; lines.Next(&line);) {
        if (line.isEmpty())
            break; // the end of the headers
        if (IsBlank(line.at(0)) && !message.fields_.isEmpty()) {
            // Folded onto the one before: the joined value is kept beside the text.
            QStringView& value = message.fields_.last().value;
            // A further fold starts from the value joined so far: "a", then " b" and " c", gives
            // "a b" and then "a b c". Growing the list may move its strings but not their
            // characters, so earlier views stay valid.
            message.joined_.append(value.toString() + u' ' + line.trimmed().toString());
            value = message.joined_.constLast();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        // Lines without a colon, or with nothing before it, are passed over. Only the first colon
        // divides, so those in a URI stay in the value.
        if (colon <= 0)
            continue;
        const QStringView name = line.left(colon).trimmed();
        const QString* known = KnownFullName(name);
        message.fields_.append(
            {known ? QStringView(*known) : name, line.sliced(colon + 1).trimmed()});
    }
    return message;
}

const SipMessage::Field* SipMessage::Find(const QString& name) const {
    const QString wanted = CanonicalHeaderName(name);
    for (const Field& field : fields_)
        if (field.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &field;
    return nullptr;
}

// An empty result can mean a missing header or an empty one; Has tells them apart.
QString SipMessage::Header(const QString& name) const {
    const Field* field = Find(name);
    return field ? field->value.toString() : QString();
}

// The values keep their order of arrival, on which a choice of the first suitable one depends.
QStringList SipMessage::Headers(const QString& name) const {
    const QString wanted = CanonicalHeaderName(name);
    QStringList values;
    for (const Field& field : fields_)
        if (field.name.compare(wanted, Qt::CaseInsensitive) == 0)
            values.append(field.value.toString());
    return values;
}

bool SipMessage::Has(const QString& name) const {
    return Find(name) != nullptr;
}

// "314 REGISTER" gives 314; text before the first space that is no number gives 0, like a missing
// header.
qint64 SipMessage::CSeqNumber() const {
    const Field* cseq = Find(QStringLiteral("CSeq"));
    if (!cseq)
        return 0;
    const QStringView value = cseq->value;
    const qsizetype end = value.indexOf(u' ');
    return (end < 0 ? value : value.left(end)).toLongLong();
}

// Empty parts are skipped, so several spaces after the number do no harm.
QString SipMessage::CSeqMethod() const {
    return Header(QStringLiteral("CSeq")).section(u' ', 1, 1, QString::SectionSkipEmpty);
}

// The value "Bob" <sip:12@host>;tag=x gives the name Bob and the URI sip:12@host;
// sip:12@host;tag=x gives the same URI and no name.
NameAddr ParseNameAddr(const QString& value) {
    // Read in place: only the parts given back are copied (every call offer comes through).
    NameAddr result;
    QStringView rest = QStringView(value).trimmed();
    if (rest.startsWith(u'"')) {
        qsizetype i = 1;
        QString name;
        name.reserve(rest.size());
        for (; i < rest.size() && rest.at(i) != u'"'; ++i) {
            if (rest.at(i) == u'\\' && i + 1 < rest.size())
                ++i; // a quoted pair
            name += rest.at(i);
        }
        result.displayName = name;
        // An unclosed quote has taken everything as the name, which leaves nothing to search for a
        // URI.
        rest = i + 1 < rest.size() ? rest.sliced(i + 1).trimmed() : QStringView();
    }
    const qsizetype open = rest.indexOf(u'<');
    if (open >= 0) {
        // Unquoted words before the bracket serve as the name only when no quoted one was found.
        if (result.displayName.isEmpty())
            result.displayName = rest.first(open).trimmed().toString();
        const qsizetype close = rest.indexOf(u'>', open);
        // Without a closing bracket the URI runs to the end of the value.
        result.uri = rest.sliced(open + 1, (close < 0 ? rest.size() : close) - open - 1)
                         .trimmed()
                         .toString();
        return result;
    }
    // No angle brackets: a bare URI, its header parameters after the first ";".
    const qsizetype semicolon = rest.indexOf(u';');
    // Without a colon the text is no URI and becomes the display name, unless a quoted one was
    // found.
    const QStringView bare = (semicolon < 0 ? rest : rest.first(semicolon)).trimmed();
    if (bare.contains(u':'))
        result.uri = bare.toString();
    else if (result.displayName.isEmpty())
        result.displayName = bare.toString();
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

// "+4930" <sip:x@host> gives +4930, while "Bob" <sip:12@host> gives 12, since Bob is no number.
QString PartyNumber(const QString& value) {
    const NameAddr party = ParseNameAddr(value);
    if (IsTelephoneNumber(party.displayName) || party.displayName == QLatin1String("Anonymous"))
        return party.displayName;
    const qsizetype colon = party.uri.indexOf(u':');
    const QString scheme = party.uri.left(colon).toLower();
    // Without a colon, left(-1) above has returned the whole URI, so the colon is tested before
    // the scheme counts.
    if (colon < 0 || (scheme != QLatin1String("sip") && scheme != QLatin1String("sips") &&
                      scheme != QLatin1String("tel")))
        return party.displayName;
    QString user = party.uri.mid(colon + 1);
    if (scheme != QLatin1String("tel")) {
        const qsizetype at = user.indexOf(u'@');
        // The result is then empty; the display name is not used in its place.
        user = at < 0 ? QString() : user.left(at); // sip:host alone has no user
    }
    user = user.section(u';', 0, 0); // URI parameters (tel:...;phone-context=)
    if (user.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Anonymous");
    return user;
}
