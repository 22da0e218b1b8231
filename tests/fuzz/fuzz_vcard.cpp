// vCard text as files and CardDAV servers hand it over, through the address-book export: any
// bytes must give lines that RingWatch reads back as the same number and the whole name.
#include "common/commatext.h"
#include "importer/export/contactexport.h"
#include "importer/export/nationalnumber.h"
#include "importer/sources/vcard.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<Contact> contacts = ReadVCards(bytes);
    for (const Contact& contact : contacts) {
        const QString name = CleanContactName(contact.name);
        for (const QString& raw : contact.numbers) {
            const QString number = NationalPhoneNumber(raw);
            // A number holding separators of its own is not one RingWatch could match anyway.
            if (number.isEmpty() || name.isEmpty() ||
                number.contains(QRegularExpression(QStringLiteral("[\\x00-\\x20,\"]"))))
                continue;
            const QStringList fields = SplitCommaText(
                ContactListLines({{contact.name, {raw}}}, QStringLiteral(",")).value(0));
            if (fields != QStringList{number, name})
                std::abort();
        }
        for (const QChar c : name)
            if (c.unicode() < 0x20 || c == QChar(0x2028) || c == QChar(0x2029))
                std::abort();
    }
    return 0;
}
