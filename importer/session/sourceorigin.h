#pragma once

#include "importer/session/importrequest.h"

#include <QJsonObject>
#include <optional>

// How a source is read again without the window (PhonebookPull --update), kept with the lines
// it wrote: the vCard file, the CardDAV account and book (its password protected, never in
// the clear), or the signed-in account (its token stays with the remembered choice).

// The request's source as it is remembered; a password that cannot be protected is left out
// (the refresh then asks for the window).
QJsonObject OriginOf(const ImportRequest& request);

// The request that reads the remembered source again; nothing for what only the window can
// read (a pasted code is used once).
std::optional<ImportRequest> RequestFromOrigin(const QJsonObject& origin);
