#pragma once

#include "importer/sources/httpclient.h"

#include <QString>

// What the user reads of a CardDAV server's reply, in Japanese.

// A request that did not give what was asked, with what to do; empty for a 2xx.
QString ExplainDavReply(const HttpClient::Reply& reply);
// Failures that asking another address of the server would not cure (no reply, refused login).
bool IsFatalDavReply(const HttpClient::Reply& reply);
// No address book where one was looked for.
QString BookNotFoundText();
