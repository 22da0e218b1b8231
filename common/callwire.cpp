/*
 * Builds the text of the test line and of the relay datagram; sending them is left to the callers.
 */
#include "common/callwire.h"

std::optional<QByteArray> ProbeLine(int kind, const QString& number) {
    QString line = QStringLiteral("TEL[**/*] ");
    if (kind == 0)
        line += QLatin1String(kIncomingCallMarker);
    else if (kind == 1)
        line += QStringLiteral("OutGoing Call for ");
    else
        return std::nullopt;
    line += number.trimmed();
    QByteArray ascii;
    ascii.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        // The pair's second half is skipped while c keeps the first, which is above 127 and so
        // becomes the single "?".
        if (QChar::isHighSurrogate(c) && i + 1 < line.size() && line.at(i + 1).isLowSurrogate())
            ++i; // one character, one "?"
        ascii.append(c < 128 ? char(c) : '?');
    }
    return ascii;
}

QString RelayText(const QString& getNo, const QString& myNo) {
    return getNo + u',' + myNo;
}
