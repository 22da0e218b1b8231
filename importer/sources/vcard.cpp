#include "importer/sources/vcard.h"

#include "common/codepage.h"

#include <QStringDecoder>

namespace {

// One content line: "group.NAME;param;KEY=value:value".
struct Property {
    QByteArray name; // upper case, without its group
    QList<QByteArray> params;
    QByteArray value;

    // A parameter's value ("CHARSET=SHIFT_JIS" gives "SHIFT_JIS"), quotes removed.
    QByteArray Param(const char* key) const {
        const QByteArray prefix = QByteArray(key) + '=';
        for (const QByteArray& p : params)
            if (p.size() > prefix.size() && p.left(prefix.size()).toUpper() == prefix) {
                QByteArray v = p.mid(prefix.size());
                if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                    v = v.mid(1, v.size() - 2);
                return v;
            }
        return QByteArray();
    }
};

bool IsQuotedPrintable(const Property& p) {
    for (const QByteArray& param : p.params) {
        const QByteArray upper = param.toUpper();
        if (upper == "QUOTED-PRINTABLE" || upper == "ENCODING=QUOTED-PRINTABLE")
            return true;
    }
    return false;
}

bool IsBase64(const Property& p) {
    for (const QByteArray& param : p.params) {
        const QByteArray upper = param.toUpper();
        if (upper == "BASE64" || upper == "ENCODING=BASE64" || upper == "ENCODING=B")
            return true;
    }
    return false;
}

QByteArray DecodeQuotedPrintable(const QByteArray& in) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '=' && i + 2 < in.size() && hex(in.at(i + 1)) >= 0 && hex(in.at(i + 2)) >= 0) {
            out.append(char(hex(in.at(i + 1)) * 16 + hex(in.at(i + 2))));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Cuts at the separator outside double quotes.
QList<QByteArray> SplitOutsideQuotes(const QByteArray& text, char separator) {
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    return parts;
}

bool ParseLine(const QByteArray& line, Property* property) {
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon <= 0)
        return false;
    QList<QByteArray> head = SplitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head.takeFirst().trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name = name.mid(dot + 1); // "ITEM1.TEL"
    property->name = name;
    property->params.clear();
    for (const QByteArray& p : head)
        property->params.append(p.trimmed());
    property->value = line.mid(colon + 1);
    return true;
}

// CHARSET names as exporters write them; the Japanese ones mean Microsoft's Shift_JIS, which
// phones and Windows programs actually produce.
QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset, bool fileIsUtf8) {
    const QByteArray name = charset.toLower();
    if (name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "x-sjis" ||
        name == "ms932" || name == "cp932" || name == "windows-31j")
        return DecodeCp932(bytes);
    if (!name.isEmpty()) {
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // Without CHARSET the file decides: a file that is not UTF-8 throughout is a Shift_JIS
    // export, even where one of its names happens to be valid UTF-8.
    return fileIsUtf8 ? QString::fromUtf8(bytes) : DecodeCp932(bytes);
}

QString PropertyText(const Property& p, bool fileIsUtf8) {
    QByteArray bytes = p.value;
    if (IsQuotedPrintable(p))
        bytes = DecodeQuotedPrintable(bytes);
    else if (IsBase64(p))
        bytes = QByteArray::fromBase64(bytes);
    return DecodeCharset(bytes, p.Param("CHARSET"), fileIsUtf8);
}

// Undoes the text escapes ("\\,", "\\;", "\\n", "\\\\").
QString Unescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
        } else {
            out.append(c);
        }
    }
    return out;
}

// Cuts a structured value at the semicolons that are not escaped.
QStringList Components(const QString& text) {
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            current.append(c);
            current.append(text.at(++i));
        } else if (c == u';') {
            parts.append(Unescape(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(Unescape(current));
    return parts;
}

// N's family and given names, in the Japanese order that also reads well for others.
QString NameFromN(const QString& value) {
    const QStringList parts = Components(value);
    QStringList words;
    for (int i : {0, 1}) // family, given
        if (i < parts.size() && !parts.at(i).trimmed().isEmpty())
            words.append(parts.at(i).trimmed());
    return words.join(u' ');
}

// A company-only contact (no FN, an empty N) goes by its organisation's name.
QString Name(const QString& fn, const QString& n, const QString& org) {
    return !fn.isEmpty() ? fn : !n.isEmpty() ? n : org;
}

// Physical lines to content lines: a line starting with a blank or a tab continues the one
// before; a quoted-printable value ending in "=" continues on the next line.
QList<QByteArray> ContentLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    bool softBreak = false;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        const QByteArray line = bytes.mid(start, end - start);
        start = end;
        if (start < bytes.size() && bytes.at(start) == '\r')
            ++start;
        if (start < bytes.size() && bytes.at(start) == '\n')
            ++start;
        if (!lines.isEmpty() && softBreak) {
            lines.last().append(line);
        } else if (!lines.isEmpty() && !line.isEmpty() &&
                   (line.at(0) == ' ' || line.at(0) == '\t')) {
            lines.last().append(line.mid(1));
        } else {
            lines.append(line);
        }
        // "=" at the end of a quoted-printable value: the soft line break of that encoding.
        QByteArray& last = lines.last();
        softBreak = false;
        if (last.endsWith('=')) {
            const qsizetype colon = last.indexOf(':');
            if (colon > 0 && last.left(colon).toUpper().contains("QUOTED-PRINTABLE")) {
                last.chop(1);
                softBreak = true;
            }
        }
    }
    return lines;
}

// The bytes without a UTF-8 byte-order mark; UTF-16 (with its mark) as UTF-8.
QByteArray WithoutByteOrderMark(const QByteArray& input) {
    if (input.startsWith("\xEF\xBB\xBF"))
        return input.mid(3);
    if (input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF"))
        return QString(QStringDecoder(QStringDecoder::Utf16).decode(input)).toUtf8();
    return input;
}

// BEGIN:VCARD or END:VCARD (name "BEGIN" or "END").
bool Marks(const Property& p, const char* name) {
    return p.name == name && p.value.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0;
}

// The card being read: the first FN, N and ORG, and every TEL.
struct Card {
    QString fn;
    QString n;
    QString org;
    QStringList numbers;

    void Take(const Property& p, bool fileIsUtf8) {
        if (p.name == "FN" && fn.isEmpty())
            fn = Unescape(PropertyText(p, fileIsUtf8)).trimmed();
        else if (p.name == "N" && n.isEmpty())
            n = NameFromN(PropertyText(p, fileIsUtf8));
        else if (p.name == "ORG" && org.isEmpty())
            org = Components(PropertyText(p, fileIsUtf8)).value(0).trimmed();
        else if (p.name == "TEL")
            AddNumber(Unescape(PropertyText(p, fileIsUtf8)).trimmed());
    }
    void AddNumber(const QString& number) {
        if (!number.isEmpty())
            numbers.append(number);
    }
    Contact Done() const { return {Name(fn, n, org), numbers}; }
};

} // namespace

QList<Contact> ReadVCards(const QByteArray& input) {
    const QByteArray bytes = WithoutByteOrderMark(input);
    const bool fileIsUtf8 = IsValidUtf8(bytes);
    QList<Contact> contacts;
    int depth = 0; // nested cards (a 2.1 AGENT) are not contacts of their own
    Card card;
    Property p;
    for (const QByteArray& line : ContentLines(bytes)) {
        if (!ParseLine(line, &p))
            continue;
        if (Marks(p, "BEGIN")) {
            if (++depth == 1)
                card = Card();
        } else if (Marks(p, "END")) {
            if (depth > 0 && --depth == 0)
                contacts.append(card.Done());
        } else if (depth == 1) {
            card.Take(p, fileIsUtf8);
        }
    }
    if (depth > 0) // a file cut short keeps the card it was in
        contacts.append(card.Done());
    return contacts;
}
