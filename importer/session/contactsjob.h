#pragma once

#include "importer/session/importrequest.h"
#include "importer/sources/contactsource.h"

#include <QList>
#include <QString>

// Runs on the worker for a vCard file or a CardDAV account: the file read, or the account's
// books found and, with one book or the one chosen, read. findOnly: the books only.
ContactFetch FetchContacts(const ImportRequest& request, const QString& caFile,
                           const FetchLimits& limits, bool findOnly);

// The CardDAV account's field that is still empty, as the user is asked for it; nothing when
// the server, the user and the password are there.
QString MissingAccountField(const ImportRequest& request);

// The book that stays chosen after a search: the one chosen before while it is still there,
// else the first.
CardDavBook ChosenBook(const QList<CardDavBook>& books, const QString& chosenBefore);
