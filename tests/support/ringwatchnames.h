#pragma once

#include "monitor/calls/addressbook.h"

#include <QString>
#include <gtest/gtest.h>

// The name RingWatch shows for a number, from the address book file as RingWatch reads it.
inline QString NameRingWatchShows(const QString& number,
                                  const QString& book = QStringLiteral("address.lst")) {
    TAddressBook entries;
    EXPECT_TRUE(LoadAddressBook(book, &entries)) << book.toStdString();
    return TNameIndex(entries).Find(number);
}
