#pragma once

#include "common/callwire.h"

#include <QString>
#include <optional>
#include <utility>

// Reading the two other ways a call arrives: the router's syslog line and the relay datagram
// of another RingWatch on the segment (their formats: common/callwire.h).

// The caller's number of a syslog line that reports an incoming call (it holds
// "InComing Call from "): the field after the first field that reads "FROM" in any case.
// Nothing for any other line, or when "FROM" is the last field. A syslog priority tag, time
// stamp and host name before the message do not matter.
std::optional<QString> SyslogCallNumber(const QString& text);

// GetNo and MyNo of a relay datagram ("GetNo,MyNo"); nothing when it has fewer than two fields.
std::optional<std::pair<QString, QString>> RelayCallNumbers(const QString& text);
