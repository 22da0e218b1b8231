/*
 * Reads the Contact headers of a REGISTER reply as one flat list, whether the contacts come in
 * several headers or in one. Both public functions find our contact by looking for its address and
 * port inside the parsed URI, so the user part plays no role.
 */
#include "monitor/sip/grantedexpiry.h"

#include "monitor/sip/sipmessage.h"

#include <QStringList>

namespace {

// The contacts of a Contact value: split at the commas outside quotes and angle brackets.
QStringList SplitContacts(const QString& value) {
    QStringList contacts;
    QString current;
    bool quoted = false;
    int depth = 0;
    for (const QChar c : value) {
        // "Desk, left" <sip:1@a>, <sip:2@b> splits only at the second comma. A stray closing
        // bracket cannot take the depth below 0, which would keep later commas from splitting.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'<')
            ++depth;
        else if (!quoted && c == u'>')
            depth = qMax(0, depth - 1);
        if (c == u',' && !quoted && depth == 0) {
            contacts.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        contacts.append(current.trimmed());
    return contacts;
}

// The expires parameter of one contact (after its address); -1 when it has none.
int ContactExpires(const QString& contact) {
    const qsizetype close = contact.lastIndexOf(u'>');
    // With brackets, parameters inside them belong to the URI and are passed over; without,
    // everything after the first semicolon counts: sip:1@a;expires=60 gives 60.
    const QString params = close < 0 ? contact.section(u';', 1) : contact.mid(close + 1);
    for (const QString& param : params.split(u';', Qt::SkipEmptyParts)) {
        if (param.section(u'=', 0, 0)
                .trimmed()
                .compare(QLatin1String("expires"), Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int seconds = param.section(u'=', 1).trimmed().toInt(&ok);
        if (ok)
            return seconds;
    }
    return -1;
}

QStringList Contacts(const SipMessage& response) {
    QStringList contacts;
    for (const QString& value : response.Headers(QStringLiteral("Contact")))
        contacts.append(SplitContacts(value));
    return contacts;
}

} // namespace

bool ListsContact(const SipMessage& response, const QString& ourContact) {
    for (const QString& contact : Contacts(response))
        if (ParseNameAddr(contact).uri.contains(ourContact))
            return true;
    return false;
}

int GrantedExpiry(const SipMessage& response, const QString& ourContact) {
    const QStringList contacts = Contacts(response);
    // A lone contact counts as ours whatever its address. An expires of 0 is returned as granted;
    // a missing or negative one leads on to the next match, then to the Expires header.
    for (const QString& contact : contacts)
        if (contacts.size() == 1 || ParseNameAddr(contact).uri.contains(ourContact))
            if (const int seconds = ContactExpires(contact); seconds >= 0)
                return seconds;
    bool ok = false;
    const int expires = response.Header(QStringLiteral("Expires")).toInt(&ok);
    return ok ? expires : -1;
}
