#include "monitor/calls/calllines.h"

#include "monitor/calls/commatext.h"

QString CallNumberText(const QString& number) {
    QString clean;
    clean.reserve(number.size());
    for (const QChar c : number) {
        const QChar::Category category = c.category();
        if (category != QChar::Other_Control && category != QChar::Separator_Line &&
            category != QChar::Separator_Paragraph)
            clean.append(c);
    }
    return clean;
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
