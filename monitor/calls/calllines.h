#pragma once

#include "common/callwire.h"

#include <QString>
#include <optional>
#include <utility>

// Reading the two other ways a call arrives: the router's syslog line and the relay datagram
// of another RingWatch on the segment (their formats: common/callwire.h).

// A number from the LAN as it may be written and shown: printable ASCII alone (digits, the
// marks of a dialled number, the router's words such as "Anonymous"). Full-width digits are
// read as digits; everything else goes: control characters and line separators, which would
// cut or forge lines of the call log, the call file or standard error, and direction marks,
// zero-width and other invisible characters, which would disguise a number on a screen. At
// most kLongestNumber characters are kept (a datagram's field may be 64 KiB long).
inline constexpr qsizetype kLongestNumber = 64;
QString CallNumberText(const QString& number);

// The caller's number of a syslog line that reports an incoming call (it holds
// "InComing Call from "): the field after the first field that reads "FROM" in any case.
// Nothing for any other line, or when "FROM" is the last field. A syslog priority tag, time
// stamp and host name before the message do not matter.
std::optional<QString> SyslogCallNumber(const QString& text);

// (Both readers give their numbers as CallNumberText.)
// GetNo and MyNo of a relay datagram ("GetNo,MyNo"); nothing when it has fewer than two fields.
std::optional<std::pair<QString, QString>> RelayCallNumbers(const QString& text);
