#pragma once

#include <QString>
#include <QStringList>

// The machine's local IPv4 addresses, one per line, CR LF between lines: interfaces that are
// up and running, loopback skipped, deprecated addresses skipped, in the system's order.
QString GetLocalIPList();

// MAC address ("AA-BB-CC-DD-EE-FF") of the interface that owns the local IPv4 address; empty
// for an address that is not local, not dotted IPv4, 0.0.0.0, or has no usable hardware address.
QString GetMacAddress(const QString& address);

// Qt's hardware-address text ("aa:bb:cc:dd:ee:ff") in the hyphenated upper-case form, at most
// six bytes; empty when there are no bytes or the first four are all zero.
QString FormatMacAddress(const QString& hardwareAddress);

// The adapter choice: the local addresses, each with its adapter's MAC, and the chosen entry.
struct AdapterList {
    QStringList addresses;
    QStringList macs; // same order
    int chosen = -1;  // -1 only when there is no address at all

    QString ChosenAddress() const { return chosen >= 0 ? addresses.value(chosen) : QString(); }
    QString ChosenMac() const { return chosen >= 0 ? macs.value(chosen) : QString(); }
};

// The entry whose MAC equals the remembered one (exact comparison; of several, the last);
// entry 0 when none does; -1 for an empty list.
int ChooseAdapter(const QStringList& macs, const QString& rememberedMac);

// The machine's addresses (GetLocalIPList) with their MACs, the remembered adapter chosen.
AdapterList ListAdapters(const QString& rememberedMac);
