#pragma once

#include <QList>
#include <QString>

// One entry of the address book: a telephone number and the name shown for it.
struct TADDR_LIST {
    QString Num;
    QString Name;

    bool operator==(const TADDR_LIST&) const = default;
};

using TAddressBook = QList<TADDR_LIST>;
