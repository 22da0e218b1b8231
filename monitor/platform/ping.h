#pragma once

#include <QString>

// One ICMP echo request to a dotted IPv4 address, waiting at most timeoutMs for the reply.
// True when a reply came. Uses an unprivileged ICMP datagram socket, else a raw socket; when
// neither can be opened (said once on standard error) the answer is false.
bool PingHost(const QString& address, int timeoutMs = 500);

// Whether this process can send ICMP echo requests at all (an unprivileged ICMP datagram
// socket or a raw socket can be opened). Where it cannot, the router watch asks the router by
// SIP instead.
bool IcmpAvailable();
