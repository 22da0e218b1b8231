#pragma once

#include "importer/sources/feedmodel.h"

#include <QString>
#include <QStringList>

// Full-width to half-width (ICU's Fullwidth-Halfwidth transform: digits, Latin letters, ASCII
// symbols, the ideographic space, katakana and Japanese punctuation), keeping "～" (U+FF5E)
// as it is. A number of any length is mapped whole.
QString ToHalfWidth(const QString& text);

// The number as written to the list: half-width, then every blank, "-", "(" and ")" removed.
QString NormalizePhoneNumber(const QString& text);

// "<number><separator><name>". With the comma, a name holding a blank, a control character,
// a comma or a double quote is double-quoted ("" for a quote), so that RingWatch's comma-text
// reading (and a CSV reader) takes the whole name; other names are written as they are.
QString PhoneListLine(const QString& number, const QString& separator, const QString& name);

// One "<number><separator><name>" line per phone number of every contact with a name, in
// feed order. Numbers are read from the entry's serialised text, so an XML escape in a number
// stays as written.
QStringList PhoneListLines(const TXMLFeedType& feed, const QString& separator);

// Writes the phone list of the feed to the file (UTF-8, no BOM, CR LF after every line; 0 bytes
// without contacts); lines: how many were written. False (and why) when it cannot be written.
bool ExportPhoneList(QDomDocument& document, const QString& separator, const QString& fileName,
                     QString* error, int* lines = nullptr);
