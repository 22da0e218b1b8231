#include "monitor/calls/calllines.h"

#include "monitor/calls/commatext.h"

std::optional<QString> SyslogCallNumber(const QString& text) {
    if (!text.contains(QLatin1String(kIncomingCallMarker)))
        return std::nullopt;
    const QStringList fields = SplitCommaText(text);
    for (qsizetype i = 0; i + 1 < fields.size(); ++i)
        if (fields.at(i).trimmed().toUpper() == QLatin1String("FROM"))
            return fields.at(i + 1);
    return std::nullopt; // no "FROM", or "FROM" as the last field
}

std::optional<std::pair<QString, QString>> RelayCallNumbers(const QString& text) {
    const QStringList fields = SplitCommaText(text);
    if (fields.size() < 2)
        return std::nullopt;
    return std::make_pair(fields.at(0), fields.at(1));
}
