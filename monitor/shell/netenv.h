#pragma once

#include <QString>

// The machine's local IPv4 addresses, one per line, CR LF between lines: interfaces that are
// up and running, loopback skipped, deprecated addresses skipped, in the system's order.
QString GetLocalIPList();

// MAC address ("AA-BB-CC-DD-EE-FF") of the interface that owns the local IPv4 address; empty
// for an address that is not local, not dotted IPv4, 0.0.0.0, or has no usable hardware address.
QString GetMacAddress(const QString& address);

// Qt's hardware-address text ("aa:bb:cc:dd:ee:ff") in the hyphenated upper-case form, at most
// six bytes; empty when there are no bytes or the first four are all zero.
QString FormatMacAddress(const QString& hardwareAddress);
