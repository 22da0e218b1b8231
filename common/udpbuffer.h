#pragma once

#include <QtGlobal>

// The receive side of the UDP listeners (SIP, syslog, relay): room for a burst of datagrams
// while the program is busy, and the count of those the system dropped all the same.

// Asks for a receive buffer of the given size (without CAP_NET_ADMIN the system caps it at
// net.core.rmem_max).
// False when the socket refused.
bool WidenReceiveBuffer(qintptr socket, int bytes = 4 << 20);

// How many datagrams the system dropped for this socket since it was opened (its "drops" in
// /proc/net/udp); -1 when that cannot be read.
qint64 DroppedDatagrams(qintptr socket);
