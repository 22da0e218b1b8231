#pragma once

#include "importer/session/importrequest.h"
#include "importer/sources/contactsource.h"

#include <QList>
#include <QString>

// How much of a CardDAV book is read: the books only, every card, or (a refresh) only what
// changed since the last read where the server can tell.
enum class FetchScope { BooksOnly, Everything, Changes };

// Runs on the worker for a vCard file or a CardDAV account: the file read, or the account's
// books found and, with one book or the one chosen, read. A book read keeps its sync token and
// cards for the next refresh.
ContactFetch FetchContacts(const ImportRequest& request, const QString& caFile,
                           const FetchLimits& limits, FetchScope scope);

// The CardDAV account's field that is still empty, as the user is asked for it; nothing when
// the server, the user and the password are there.
QString MissingAccountField(const ImportRequest& request);

// The book that stays chosen after a search: the one chosen before while it is still there,
// else the first.
CardDavBook ChosenBook(const QList<CardDavBook>& books, const QString& chosenBefore);
