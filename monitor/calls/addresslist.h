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

// The name for a number: the last entry whose number equals it exactly; empty when none.
inline QString FindUserName(const TAddressBook& book, const QString& no) {
    QString name;
    for (const TADDR_LIST& entry : book)
        if (entry.Num == no)
            name = entry.Name;
    return name;
}
