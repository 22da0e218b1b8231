#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The call e-mail: plain text in ISO-2022-JP, base64 for transfer, non-ASCII header texts as
// RFC 2047 encoded words.
struct CallMail {
    QString program, version, copyright, agent; // the program's identity texts
    QString email;        // sender, reply-to and recipients (a comma-separated list)
    QString templateText; // lines separated by CR LF
    QString getNo, myNo;  // as the handler passes them ("非通知着信" for a withheld number)
    QString name;         // the caller's name from the address book; empty when unknown
    QDateTime now;
    bool test = false; // the settings window's test mail: marked so, never read as a call
};

// The addresses of a comma-separated list, trimmed, empty ones left out.
QStringList MailAddressList(const QString& text);

QString CallMailSubject(const CallMail& mail);

// The filled template, five empty lines and the footer "<program> Ver.<version>  (C)<copyright>".
QString CallMailBody(const CallMail& mail);

// The whole message as sent: headers, an empty line and the base64 body.
QByteArray ComposeCallMail(const CallMail& mail);

// RFC 2047 "B" encoded words in ISO-2022-JP for a header text that is not plain ASCII (the
// text unchanged otherwise), folded so that no word passes 75 characters.
QByteArray EncodeHeaderText(const QString& text);
