#include "monitor/calls/calllines.h"

#include <algorithm>

#include "common/commatext.h"

QString CallNumberText(const QString& number) {
    const auto printable = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7e; };
    if (number.size() <= kLongestNumber && std::all_of(number.cbegin(), number.cend(), printable))
        return number; // the router's own numbers: nothing to do on the call path
    // Full-width digits and marks become their ASCII selves first (０３ -> 03, ＋ -> +).
    QString clean = number.left(4 * kLongestNumber).normalized(QString::NormalizationForm_KC);
    clean.removeIf([&printable](QChar c) { return !printable(c); });
    return clean.left(kLongestNumber);
}

std::optional<QString> SyslogCallNumber(const QString& text) {
    if (!text.contains(QLatin1String(kIncomingCallMarker)))
        return std::nullopt;
    const QStringList fields = SplitCommaText(text);
    for (qsizetype i = 0; i + 1 < fields.size(); ++i)
        if (fields.at(i).trimmed().toUpper() == QLatin1String("FROM"))
            return CallNumberText(fields.at(i + 1));
    return std::nullopt; // no "FROM", or "FROM" as the last field
}

std::optional<std::pair<QString, QString>> RelayCallNumbers(const QString& text) {
    const QStringList fields = SplitCommaText(text);
    if (fields.size() < 2)
        return std::nullopt;
    return std::make_pair(CallNumberText(fields.at(0)), CallNumberText(fields.at(1)));
}
