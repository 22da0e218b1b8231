#pragma once

#include <QByteArray>
#include <QString>

// Code page 932 (windows-31j), the encoding of the Windows version's text files on a Japanese
// system, with the NEC and IBM extensions (circled digits, Roman numerals, ...).
QString DecodeCp932(const QByteArray& bytes);

// A character that CP932 cannot hold becomes "?", as Windows' own conversion does.
QByteArray EncodeCp932(const QString& text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or truncated
// sequences).
bool IsValidUtf8(const QByteArray& bytes);
