#pragma once

#include "importer/sources/contact.h"

#include <QList>
#include <QString>
#include <QStringList>

// What an export wrote and what it left out, for the window to say.
struct ContactExportSummary {
    int contacts = 0;   // contacts with at least one line written
    int numbers = 0;    // lines written
    int noName = 0;     // contacts left out: no name
    int noNumber = 0;   // contacts left out: a name but no usable number
    int duplicates = 0; // lines left out: the same number with the same name again

    // "…に N 件の連絡先、M 件の番号を書き込みました。" and what was left out, in Japanese.
    QString Text(const QString& fileName) const;
};

// The number in the form the router sends: NormalizePhoneNumber, a "tel:" address reduced to
// its number, cut at a dialling pause or extension (",", ";", "p", "w", "x", "#", "*"), without
// any blank or dot, and a Japanese international number (+81 …) in its national form (0 …).
// Other countries' numbers keep their "+". Empty when nothing of a number is left.
QString NationalPhoneNumber(const QString& text);

// A display name fit for a one-line list: line breaks, tabs and other control characters
// become blanks, blanks at both ends go.
QString CleanContactName(const QString& name);

// One "<number><separator><name>" line per number of every named contact, in source order;
// the same number with the same name is written once.
QStringList ContactListLines(const QList<Contact>& contacts, const QString& separator,
                             ContactExportSummary* summary = nullptr);

// The contacts as an Atom feed of the same shape as a downloaded one (a title and
// gd:phoneNumber elements per entry), for the XML format.
QByteArray ContactsFeedXml(const QList<Contact>& contacts, ContactExportSummary* summary = nullptr);

// The four output formats of the window, in its order.
enum class ListFormat { AddressBook, Xml, Csv, Tsv };

// Writes the contacts in the format to the file (replaced whole; UTF-8, CR LF after every
// line for the lists). False (and why) when it cannot be written.
bool ExportContacts(const QList<Contact>& contacts, ListFormat format, const QString& fileName,
                    QString* error, ContactExportSummary* summary = nullptr);
