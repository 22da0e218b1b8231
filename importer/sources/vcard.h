#pragma once

#include "importer/sources/contact.h"

#include <QByteArray>
#include <QList>

// Every contact of vCard text (2.1, 3.0 and 4.0, as phones, address-book programs and CardDAV
// servers write it; one or many cards): folded lines joined, quoted-printable and base64 values
// decoded, CHARSET= honoured (Shift_JIS exports of Japanese phones), escapes undone. The name
// is FN, else N's family and given names, else ORG's name; the numbers are every TEL, grouped
// ones too. Values without CHARSET are UTF-8 when the whole file is, else Shift_JIS (CP932).
// Nothing else is read, phonetic names among them. Any bytes give a (possibly empty) list.
QList<Contact> ReadVCards(const QByteArray& bytes);
