#pragma once

#include <QString>

struct SipMessage;

// The expiry the registrar granted our contact, in seconds, from its 200 reply: the expires
// parameter of our contact (or of the only one), else the Expires header; -1 when none.
// ourContact is "@<address>:<port>" as our Contact carries it.
int GrantedExpiry(const SipMessage& response, const QString& ourContact);

// Whether the reply lists our contact among the registrar's bindings.
bool ListsContact(const SipMessage& response, const QString& ourContact);
