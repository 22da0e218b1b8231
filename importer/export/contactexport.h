#pragma once

#include "importer/export/listformat.h"
#include "importer/export/outputfile.h"
#include "importer/export/summary.h"
#include "importer/sources/contact.h"

#include <QList>
#include <QString>
#include <QStringList>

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

// The contacts in the format: the lines of a list, or the feed of ContactsFeedXml.
OutputBody ContactsBody(const QList<Contact>& contacts, ListFormat format,
                        ContactExportSummary* summary = nullptr);

// The contacts as the output file of an import (see WriteOutput).
Output ContactsOutput(const QList<Contact>& contacts, ListFormat format);

// Writes the contacts in the format to the file (replaced whole; UTF-8, CR LF after every
// line for the lists). False (and why) when it cannot be written.
bool ExportContacts(const QList<Contact>& contacts, ListFormat format, const QString& fileName,
                    QString* error, ContactExportSummary* summary = nullptr);
