#pragma once

#include "common/filestamp.h"
#include "monitor/calls/addresslist.h"
#include "monitor/platform/changewatch.h"

#include <QString>

// address.lst while the program runs: read at start and when the settings are stored, and
// again at the first call after it changed (PhonebookPull or an editor replaced it), so that a
// new book counts without a restart. The kernel's notices say whether to look at the file at
// all, which is dearer than reading them.
class WatchedAddressBook {
public:
    explicit WatchedAddressBook(QString path = QStringLiteral("address.lst"))
        : path_(std::move(path)) {}

    // Reads the book now; one that cannot be read is said and the previous one stays.
    void Load();
    // Reads it again when it changed since it was read.
    void ReloadIfChanged();
    // Adds the caller at the end of the file and reads it again; false (and why) when not.
    bool Add(const QString& number, const QString& name, QString* error);
    const TAddressBook& Book() const { return OList; }
    QString GetUserName(const QString& no) const { return names_.Find(no); }

private:
    QString path_;
    TAddressBook OList;
    TNameIndex names_;  // of OList
    FileStamp stamp_;   // of the file as read into OList
    ChangeWatch watch_; // whether it may have changed since
};
