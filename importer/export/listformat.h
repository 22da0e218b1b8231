#pragma once

#include <QString>

// The four output formats of the window, in its order.
enum class ListFormat { AddressBook, Xml, Csv, Tsv };

// The file a format is written to, in the working directory: address.lst, .xml, .csv or .tsv.
QString OutputFileName(ListFormat format);

// What stands between number and name in a list: a tab for TSV, else a comma.
QString ListSeparator(ListFormat format);
