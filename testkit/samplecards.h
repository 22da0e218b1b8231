#pragma once

#include <QByteArray>
#include <QString>

namespace sample {

// One vCard 3.0 contact with one number, as a CardDAV server or a phone's export holds it.
inline QByteArray Card(const char* uid, const char16_t* name, const char* number) {
    return QStringLiteral(
               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nTEL:%3\r\nEND:VCARD\r\n")
        .arg(QString::fromLatin1(uid), QString::fromUtf16(name), QString::fromLatin1(number))
        .toUtf8();
}

} // namespace sample
