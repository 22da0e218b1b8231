/*
 * Turns contacts into the body of an output file, either list lines or an Atom feed. Both go
 * through Selected, which cleans names, brings numbers to their national form, drops what cannot
 * be written and does the counting, so the two formats hold the same entries and give the same
 * summary. ContactsBody picks the format; ContactsOutput wraps the result for WriteOutput, while
 * ExportContacts writes it at once.
 */
#include "importer/export/contactexport.h"

#include "importer/export/nationalnumber.h"
#include "importer/export/phonelist.h"

#include <QSet>
#include <QXmlStreamWriter>

namespace {

// The named contacts with the numbers that are written for them, duplicates left out.
QList<Contact> Selected(const QList<Contact>& contacts, ContactExportSummary* summary) {
    // Counted locally, as summary may be null. "03-1234-5678" and "+81 3-1234-5678" under one name
    // both become 0312345678: one number is kept and duplicates is 1.
    ContactExportSummary counts;
    QList<Contact> out;
    // Shared by all contacts, so a repeat in a later contact of the same name is dropped too,
    // while the same number under another name stays. A cleaned name has no U+0000, so the key's
    // parts cannot run together.
    QSet<QString> seen; // number + U+0000 + name
    for (const Contact& contact : contacts) {
        const QString name = CleanContactName(contact.name);
        if (name.isEmpty()) {
            ++counts.noName;
            continue;
        }
        Contact kept{name, {}};
        bool anyNumber = false;
        for (const QString& raw : contact.numbers) {
            const QString number = NationalPhoneNumber(raw);
            if (number.isEmpty())
                continue;
            // Set before the duplicate check: a contact whose numbers were all written earlier is
            // left out as duplicates, not counted under noNumber.
            anyNumber = true;
            const QString key = number + QChar(0) + name;
            if (seen.contains(key)) {
                ++counts.duplicates;
                continue;
            }
            seen.insert(key);
            kept.numbers.append(number);
        }
        if (!anyNumber)
            ++counts.noNumber;
        if (kept.numbers.isEmpty())
            continue;
        ++counts.contacts;
        counts.numbers += int(kept.numbers.size());
        out.append(kept);
    }
    if (summary)
        *summary = counts;
    return out;
}

} // namespace

// Characters are replaced one for one, so a CR LF inside a name leaves two blanks; a name of
// nothing but control characters ends up empty, and Selected skips it.
QString CleanContactName(const QString& name) {
    QString clean = name;
    for (QChar& c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029) ||
            c == QChar(0x85))
            c = u' ';
    return clean.trimmed();
}

QStringList ContactListLines(const QList<Contact>& contacts, const QString& separator,
                             ContactExportSummary* summary) {
    QStringList lines;
    for (const Contact& contact : Selected(contacts, summary))
        for (const QString& number : contact.numbers)
            lines.append(PhoneListLine(number, separator, contact.name));
    return lines;
}

QByteArray ContactsFeedXml(const QList<Contact>& contacts, ContactExportSummary* summary) {
    static const QString kAtom = QStringLiteral("http://www.w3.org/2005/Atom");
    static const QString kGd = QStringLiteral("http://schemas.google.com/g/2005");
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    // Declared before the start element so that both namespaces land on the feed element and the
    // entries can use the gd prefix without declaring it again.
    xml.writeNamespace(kGd, QStringLiteral("gd"));
    xml.writeDefaultNamespace(kAtom);
    xml.writeStartElement(kAtom, QStringLiteral("feed"));
    xml.writeTextElement(kAtom, QStringLiteral("title"), QStringLiteral("Contacts"));
    for (const Contact& contact : Selected(contacts, summary)) {
        xml.writeStartElement(kAtom, QStringLiteral("entry"));
        xml.writeTextElement(kAtom, QStringLiteral("title"), contact.name);
        for (const QString& number : contact.numbers)
            xml.writeTextElement(kGd, QStringLiteral("phoneNumber"), number);
        xml.writeEndElement();
    }
    // Closes the feed element as well, which is still open here.
    xml.writeEndDocument();
    return bytes;
}

OutputBody ContactsBody(const QList<Contact>& contacts, ListFormat format,
                        ContactExportSummary* summary) {
    if (format == ListFormat::Xml)
        return ContactsFeedXml(contacts, summary);
    return ContactListLines(contacts, ListSeparator(format), summary);
}

Output ContactsOutput(const QList<Contact>& contacts, ListFormat format) {
    // The summary is created here so that ContactsBody has a place to count into; WriteOutput
    // later reads its numbers to decide whether there is anything to write.
    Output output{OutputFileName(format), {}, ContactExportSummary(), 0, std::nullopt, false};
    output.body = ContactsBody(contacts, format, &*output.book);
    return output;
}

// Goes straight to WriteBody: the dated copy, the merge and the check for an empty result belong
// to WriteOutput and do not happen here.
bool ExportContacts(const QList<Contact>& contacts, ListFormat format, const QString& fileName,
                    QString* error, ContactExportSummary* summary) {
    return WriteBody(fileName, ContactsBody(contacts, format, summary), error);
}
