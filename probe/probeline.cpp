/*
 * Picks a fixed prefix by kind, adds the trimmed number and narrows the result to ASCII.
 */
#include "probe/probeline.h"

std::optional<QByteArray> ProbeLine(int kind, const QString& number) {
    QString line;
    if (kind == 0)
        line = QStringLiteral("TEL[**/*] InComing Call from ");
    else if (kind == 1)
        line = QStringLiteral("TEL[**/*] OutGoing Call for ");
    else
        return std::nullopt;
    line += number.trimmed();
    QByteArray ascii;
    // Enough for the whole result: each UTF-16 unit gives at most one byte, and a surrogate pair
    // gives one.
    ascii.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < line.size() && line.at(i + 1).isLowSurrogate())
            ++i; // one character, one "?"
        ascii.append(c < 128 ? char(c) : '?');
    }
    return ascii;
}
