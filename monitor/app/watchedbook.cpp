#include "monitor/app/watchedbook.h"

#include "common/logging.h"
#include "monitor/calls/addressbook.h"

#include <QFileInfo>

void WatchedAddressBook::Load() {
    // Watched before it is read: a change while it is read is seen at the next call.
    watch_.Watch(path_);
    stamp_ = StampFile(path_);
    QString error;
    if (LoadAddressBook(path_, &OList, &error)) {
        names_ = TNameIndex(OList);
        qCInfo(lcCall).noquote() << "address book:" << OList.size() << "entries from"
                                 << QFileInfo(path_).absoluteFilePath();
    } else if (QFileInfo::exists(path_))
        qCWarning(lcCall).noquote()
            << "address book" << QFileInfo(path_).absoluteFilePath()
            << "cannot be read (" + error + "); callers are shown by number";
}

void WatchedAddressBook::ReloadIfChanged() {
    if (!watch_.MayHaveChanged())
        return;
    if (!(StampFile(path_) == stamp_))
        Load();
    else if (!watch_.IsWatching())
        watch_.Watch(path_); // replaced while it was read: watched as it is now
}

bool WatchedAddressBook::Add(const QString& number, const QString& name, QString* error) {
    if (!AddToAddressBook(path_, number, name, error))
        return false;
    Load();
    return true;
}
