#pragma once

#include "common/callwire.h"

#include <QString>
#include <optional>
#include <utility>

// Reading the two other ways a call arrives: the router's syslog line and the relay datagram
// of another RingWatch on the segment (their formats: common/callwire.h).

// A number from the LAN as it may be written and shown: without control characters (NUL, CR,
// LF, ...) and line or paragraph separators (U+2028, U+2029), which would cut or forge lines
// of the call log, the call file or standard error.
QString CallNumberText(const QString& number);

// The caller's number of a syslog line that reports an incoming call (it holds
// "InComing Call from "): the field after the first field that reads "FROM" in any case.
// Nothing for any other line, or when "FROM" is the last field. A syslog priority tag, time
// stamp and host name before the message do not matter.
std::optional<QString> SyslogCallNumber(const QString& text);

// (Both readers give their numbers as CallNumberText.)
// GetNo and MyNo of a relay datagram ("GetNo,MyNo"); nothing when it has fewer than two fields.
std::optional<std::pair<QString, QString>> RelayCallNumbers(const QString& text);
