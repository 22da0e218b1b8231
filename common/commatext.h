#pragma once

#include <QString>
#include <QStringList>

// Cuts a line into fields by the comma-text rule shared by address.lst, the call log, the
// relay datagram and the router's syslog line: fields are separated by a comma or by any run
// of characters 1..32 (blanks and control characters) outside double quotes; a double-quoted
// field may hold commas and blanks, with "" standing for one quote. A comma at the very end
// gives an empty last field. Pure: any text, the empty one included, gives a (possibly empty)
// list.
QStringList SplitCommaText(const QString& text);

// One field written so that SplitCommaText reads it back whole: a field holding a blank, a
// control character, a comma or a double quote goes in double quotes ("" for a quote); any
// other as it is.
QString QuoteCommaField(const QString& field);
