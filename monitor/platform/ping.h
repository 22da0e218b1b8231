#pragma once

#include <QString>

// One ICMP echo request to a dotted IPv4 address, waiting at most timeoutMs for the reply.
// True when a reply came. Uses an unprivileged ICMP datagram socket, else a raw socket; when
// neither can be opened (said once on standard error) the answer is false.
bool PingHost(const QString& address, int timeoutMs = 500);
