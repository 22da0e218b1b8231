/*
 * Picks single values out of message text by position, without parsing the whole message.
 */
#include "monitor/sip/sipparse.h"

int SipStatusCode(const QString& text) {
    // In "SIP/2.0 200 OK" these five characters are " 200 ", trimmed below to "200".
    QString code = text.mid(7, 5);
    qsizetype start = 0, end = code.size();
    while (start < end && code.at(start).unicode() <= 32)
        ++start;
    while (end > start && code.at(end - 1).unicode() <= 32)
        --end;
    code = code.mid(start, end - start);
    bool ok = false;
    const int status = code.toInt(&ok, 10);
    return ok ? status : 0;
}

QString GetHeaderValue(const QString& prefix, const QString& line) {
    const qsizetype start = prefix.size();
    if (start >= line.size())
        return QString();
    if (line.at(start) == u'"') {
        // Without a closing quote, the length -1 makes mid return the rest of the line.
        const qsizetype end = line.indexOf(u'"', start + 1);
        return line.mid(start + 1, end < 0 ? -1 : end - start - 1);
    }
    qsizetype end = start;
    while (end < line.size() && line.at(end) != u' ' && line.at(end) != u';' &&
           line.at(end) != u'<')
        ++end;
    return line.mid(start, end - start);
}
