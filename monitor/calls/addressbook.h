#pragma once

#include "monitor/calls/addresslist.h"

#include <QStringList>

// address.lst: one "number,name" line a contact number, cut by the comma-text rule. A line
// with fewer than two fields (an empty line, say) is skipped; fields after the second are
// ignored.
TAddressBook ParseAddressList(const QStringList& lines);

// Reads the file into the book. False (the book untouched) when it does not exist or cannot
// be read.
bool LoadAddressBook(const QString& path, TAddressBook* book, QString* error = nullptr);
