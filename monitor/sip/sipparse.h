#pragma once

#include <QString>

// Reading the datagrams the router sends.

// Status code of a reply: characters 8 to 12 of the text, trimmed of blanks and control
// characters, as a decimal number; 0 when they are not one.
int SipStatusCode(const QString& text);

// Value of a header line after the first prefix.size() characters: a quoted display name
// without its quotes, else the text up to the first blank, ";" or "<" (empty for "<sip:...").
QString GetHeaderValue(const QString& prefix, const QString& line);
