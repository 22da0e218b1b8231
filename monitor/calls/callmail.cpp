#include "monitor/calls/callmail.h"

#include <QRandomGenerator>
#include <QStringEncoder>

namespace {

// CR, LF and tab count as not plain, so EncodeHeaderText wraps such a text in encoded words and a
// line break in it cannot end the header line. Empty text is plain.
bool IsPlainAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return true;
}

QByteArray Iso2022Jp(const QString& text) {
    QStringEncoder encoder("ISO-2022-JP");
    return encoder.encode(text);
}

QByteArray Base64Lines(const QByteArray& bytes) {
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // MIME allows at most 76 characters in a base64 line: 100 bytes encode to 136 characters, cut
    // into lines of 76 and 60.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

QStringList MailAddressList(const QString& text) {
    QStringList addresses;
    for (const QString& part : text.split(u','))
        if (!part.trimmed().isEmpty())
            addresses.append(part.trimmed());
    return addresses;
}

QByteArray EncodeHeaderText(const QString& text) {
    if (IsPlainAscii(text))
        return text.toLatin1();
    // Each word holds a few characters and returns to ASCII at its end, as ISO-2022-JP words
    // must; 8 characters stay well inside the 75-character limit.
    QByteArrayList words;
    qsizetype i = 0;
    while (i < text.size()) {
        // 20 characters become words of 8, 8 and 4; a word grows to 9 when its cut would split a
        // surrogate pair.
        qsizetype n = qMin<qsizetype>(8, text.size() - i);
        if (i + n < text.size() && text.at(i + n - 1).isHighSurrogate())
            ++n; // keep a surrogate pair in one word
        words.append("=?ISO-2022-JP?B?" + Iso2022Jp(text.mid(i, n)).toBase64() + "?=");
        i += n;
    }
    // A line break followed by a blank continues the header, and mail readers drop the white space
    // between neighbouring encoded words, so the text joins up again.
    return words.join("\r\n ");
}

QString CallMailSubject(const CallMail& mail) {
    return (mail.test ? QStringLiteral("【テスト】") : QString()) + QStringLiteral("着信連絡【") +
           (mail.name.isEmpty() ? mail.getNo : mail.name) + QStringLiteral("】");
}

QString CallMailBody(const CallMail& mail) {
    QString body =
        mail.test ? QStringLiteral("これは RingWatch のテストメールです（着信ではありません）。"
                                   "\r\n\r\n")
                  : QString();
    body += mail.templateText;
    body.replace(QStringLiteral("[MyNo]"), mail.myNo);
    body.replace(QStringLiteral("[DateTime]"),
                 mail.now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    body.replace(QStringLiteral("[GetNo]"), mail.getNo);
    body.replace(QStringLiteral("[GetUser]"), mail.name);
    body += QStringLiteral("\r\n\r\n\r\n\r\n\r\n\r\n");
    body += mail.program + QStringLiteral(" Ver.") + mail.version + QStringLiteral("  (C)") +
            mail.copyright + QStringLiteral("\r\n");
    return body;
}

QByteArray ComposeCallMail(const CallMail& mail) {
    const QStringList list = MailAddressList(mail.email);
    const QByteArray addresses = list.join(QStringLiteral(", ")).toUtf8();
    const QByteArray sender = list.isEmpty() ? QByteArray() : list.first().toUtf8();
    const QByteArray id = QByteArray::number(QRandomGenerator::global()->generate64(), 16);

    QByteArray message;
    message += "Date: " + mail.now.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    message += "From: " + EncodeHeaderText(mail.program) + " <" + sender + ">\r\n";
    message += "Reply-To: " + addresses + "\r\n";
    message += "To: " + addresses + "\r\n";
    message += "Subject: " + EncodeHeaderText(CallMailSubject(mail)) + "\r\n";
    // Without an "@" indexOf gives -1, so mid(0) takes the whole sender.
    message += "Message-ID: <" + id + "." + sender.mid(sender.indexOf('@') + 1) + ">\r\n";
    message += "X-Mailer: " + mail.agent.toUtf8() + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=ISO-2022-JP\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    message += "\r\n";
    message += Base64Lines(Iso2022Jp(CallMailBody(mail)));
    return message;
}
