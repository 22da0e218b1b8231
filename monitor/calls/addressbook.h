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

// Adds "<number>,<name>" at the end of the file, in the encoding it has (a new file: UTF-8),
// the name written so that the comma-text rule reads it whole. False (and why, in Japanese)
// when the number or the name is empty or the file cannot be written; the file is then as it
// was.
bool AddToAddressBook(const QString& path, const QString& number, const QString& name,
                      QString* error);
