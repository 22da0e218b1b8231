#pragma once

#include <QString>

// A contact's number in the form the router sends for a caller, as libphonenumber reads it: a
// Japanese number in its national form ("0312345678", also when written "+81 3-1234-5678",
// "+81 (0)3 …", "010-81-3 …", "tel:…" or in full-width digits), another country's in its
// international form ("+442079460000"). What is dialled after the call is answered (a pause
// "p"/"w"/",", a wait ";", an extension "x"/"ext"/"#", a tone "*"), a note after the number
// (「（代表）」, "(home)") or before it ("Tel.", "2F受付"), a second number after "/" or "、" and
// a range after "〜" are not part of it; "ー" and "一" typed for dashes are dashes. A number
// libphonenumber does not know (a short code, a wrong length) keeps the digits it was written
// with. Empty when no digit is left.
QString NationalPhoneNumber(const QString& text);
