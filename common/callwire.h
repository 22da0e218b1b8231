#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The call wire formats that RingWatch instances and CallProbe speak on the LAN: the router's
// syslog call line (UDP 514) and the relay datagram (UDP 60000). Readers of these formats live
// with the call handling; what is sent, and where, is written here once.

inline constexpr quint16 kSyslogPort = 514;
inline constexpr quint16 kRelayPort = 60000;

// A syslog line reports an incoming call when it holds this text (case-sensitive, with the
// blank); the caller's number follows it.
inline constexpr char kIncomingCallMarker[] = "InComing Call from ";

// The test lines CallProbe broadcasts, as the router's call log writes them: kind 0 an
// incoming call, kind 1 an outgoing call, with the trimmed number; ASCII, "?" for any other
// character, no line end. Nothing for another kind.
std::optional<QByteArray> ProbeLine(int kind, const QString& number);

// The relay datagram for a call: "GetNo,MyNo", sent as UTF-8.
QString RelayText(const QString& getNo, const QString& myNo);
