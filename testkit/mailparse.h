#pragma once

#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// Reads a message as a mail client would: unfolded headers, RFC 2047 words decoded, the
// base64 ISO-2022-JP body decoded.
struct ParsedMail {
    QMap<QString, QByteArray> rawHeaders; // as sent (folded lines joined)
    QMap<QString, QString> headers;       // decoded
    QString body;
};

inline QString DecodeWords(const QByteArray& value) {
    static const QRegularExpression word(R"(=\?([^?]+)\?[Bb]\?([^?]*)\?=)");
    QString out;
    qsizetype last = 0;
    const QString text = QString::fromLatin1(value);
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString between = text.mid(last, m.capturedStart() - last);
        if (!between.trimmed().isEmpty() || last == 0)
            out += between;
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        out += decoder.decode(QByteArray::fromBase64(m.captured(2).toLatin1()));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

inline ParsedMail ParseMail(const QByteArray& message) {
    ParsedMail mail;
    const qsizetype split = message.indexOf("\r\n\r\n");
    QByteArray headerBlock = message.left(split);
    headerBlock.replace("\r\n ", " ").replace("\r\n\t", " ");
    for (const QByteArray& line : headerBlock.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype colon = trimmed.indexOf(':');
        if (colon <= 0)
            continue;
        const QString name = QString::fromLatin1(trimmed.left(colon));
        mail.rawHeaders[name] = trimmed.mid(colon + 1).trimmed();
        mail.headers[name] = DecodeWords(mail.rawHeaders[name]);
    }
    QStringDecoder decoder("ISO-2022-JP");
    mail.body = decoder.decode(QByteArray::fromBase64(message.mid(split + 4)));
    return mail;
}

// Each expected header the mail lacks or has otherwise, as a line for a failure message; empty
// when every one is there as expected.
inline QStringList HeaderDifferences(const ParsedMail& mail,
                                     const QMap<QString, QString>& expected) {
    QStringList differences;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (!mail.headers.contains(it.key()))
            differences.append(it.key() + QStringLiteral(": missing"));
        else if (mail.headers.value(it.key()) != it.value())
            differences.append(it.key() + QStringLiteral(": \"") + mail.headers.value(it.key()) +
                               QStringLiteral("\", expected \"") + it.value() + u'"');
    return differences;
}
