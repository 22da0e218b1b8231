#pragma once

#include <QString>

// A caller's number as people write it (03-1234-5678, 090-1234-5678, 0120-123-456; another
// country's in its international form), by libphonenumber's rules for Japan; a number it does
// not know (a short code, "Anonymous") as it came. Only for showing: files keep the router's
// form.
QString DisplayNumber(const QString& number);

// Whether the caller's number is one to look up, copy or file: digits (with "+", "*", "#"),
// not a withheld call ("Anonymous") or another word the router sends instead.
bool IsDialableNumber(const QString& number);
