#pragma once

#include "importer/sources/carddav.h"

#include <QString>

// The CardDAV books' caches of PhonebookPull (a sync token and the cards), one private file a
// book and user in $XDG_CACHE_HOME/BRINDLEAF/PhonebookPull: only a refresh's shortcut, so one
// that cannot be read is an empty cache (the whole book is read again).
BookCache LoadBookCache(const QString& user, const QString& bookUrl);
// False when it cannot be kept (the next refresh reads the whole book).
bool SaveBookCache(const QString& user, const QString& bookUrl, const BookCache& cache);
