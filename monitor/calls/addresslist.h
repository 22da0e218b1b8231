#pragma once

#include <QHash>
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

// FindUserName's answers from a hash built once per book, so that a call finds its caller
// without walking thousands of entries: a later entry of the same number replaces an earlier.
class TNameIndex {
public:
    TNameIndex() = default;
    explicit TNameIndex(const TAddressBook& book) {
        names_.reserve(book.size());
        for (const TADDR_LIST& entry : book)
            names_.insert(entry.Num, entry.Name);
    }
    QString Find(const QString& no) const { return names_.value(no); }

private:
    QHash<QString, QString> names_;
};
