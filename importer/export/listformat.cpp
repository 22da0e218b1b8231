/*
 * Maps each output format to its fixed file name and its field separator.
 */
#include "importer/export/listformat.h"

QString OutputFileName(ListFormat format) {
    switch (format) {
    case ListFormat::Xml:
        return QStringLiteral("address.xml");
    case ListFormat::Csv:
        return QStringLiteral("address.csv");
    case ListFormat::Tsv:
        return QStringLiteral("address.tsv");
    case ListFormat::AddressBook:
        // Leaves the switch for the return below, so every path yields a name.
        break;
    }
    return QStringLiteral("address.lst");
}

QString ListSeparator(ListFormat format) {
    return format == ListFormat::Tsv ? QStringLiteral("\t") : QStringLiteral(",");
}
