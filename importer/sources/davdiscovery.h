#pragma once

#include "importer/sources/carddav.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The discovery of a CardDAV account's address books (RFC 6764, RFC 6352): the address typed,
// /.well-known/carddav or the address itself, current-user-principal, addressbook-home-set,
// the collections there that are address books.

// A PROPFIND as the client sends it (with the account's credentials): url, depth, body.
using Propfind =
    std::function<HttpClient::Reply(const QString&, const QByteArray&, const QByteArray&)>;

// The books of the account at the server typed; false (and why, for the user) when none can be
// found. *redirectedTo: another server the typed one sent the discovery to, which asks for
// credentials (not sent there); empty otherwise.
bool DiscoverBooks(const Propfind& propfind, const QString& server, QList<CardDavBook>* books,
                   QString* redirectedTo, QString* error);
