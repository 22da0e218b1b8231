/*
 * SplitCommaText moves one index through the text, and each round takes one field, the blanks
 * after it and at most one comma. QuoteCommaField is its counterpart for writing.
 */
#include "common/commatext.h"

#include <algorithm>

namespace {

bool IsSeparator(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

QStringList SplitCommaText(const QString& text) {
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSeparators = [&] {
        while (i < n && IsSeparator(text.at(i)))
            ++i;
    };

    skipSeparators();
    while (i < n) {
        QString field;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    // A doubled quote is tested before a closing one, so "a""b" in quotes reads as
                    // a"b. A quote never closed runs to the end of the text.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i; // the closing quote
                    break;
                }
                field += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && !IsSeparator(text.at(i)) && text.at(i) != u',')
                ++i;
            // Empty when a comma stands here, as in the middle of "a,,b"; that comma is consumed
            // below, so the loop still advances.
            field = text.mid(start, i - start);
        }
        fields.append(field);

        skipSeparators();
        if (i < n && text.at(i) == u',') {
            if (i == n - 1)
                fields.append(QString());
            ++i;
            skipSeparators();
        }
    }
    return fields;
}

QString QuoteCommaField(const QString& field) {
    const bool plain = std::none_of(field.begin(), field.end(), [](QChar c) {
        return c.unicode() <= 0x20 || c == u',' || c == u'"';
    });
    if (plain)
        return field;
    QString quoted = field;
    // Inner quotes are doubled before the outer pair is added, which must stay single.
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
