/*
 * Reads addresses and MACs from Qt's interface list and picks the entry of a remembered adapter.
 * ListAdapters ties the parts together: it splits the text of GetLocalIPList, looks up a MAC for
 * each address and lets ChooseAdapter pick an index good for both lists.
 */
#include "monitor/platform/netenv.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkInterface>

namespace {

bool IsUsableInterface(const QNetworkInterface& iface) {
    const auto flags = iface.flags();
    return !flags.testFlag(QNetworkInterface::IsLoopBack) &&
           flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
}

bool IsPreferredIPv4(const QNetworkAddressEntry& entry) {
    if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // A deprecated address (preferred lifetime over) is no longer used for new traffic.
    return !(entry.isLifetimeKnown() && entry.preferredLifetime().hasExpired());
}

} // namespace

QString GetLocalIPList() {
    QStringList lines;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!IsUsableInterface(iface))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (IsPreferredIPv4(entry))
                lines.append(entry.ip().toString());
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString GetMacAddress(const QString& address) {
    QHostAddress ip;
    if (!ip.setAddress(address) || ip.protocol() != QAbstractSocket::IPv4Protocol ||
        ip.toIPv4Address() == 0)
        return QString();
    // Unlike GetLocalIPList this looks at interfaces in any state, so a loopback address is found
    // too, and its MAC is then judged by FormatMacAddress.
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip() == ip)
                return FormatMacAddress(iface.hardwareAddress());
    return QString();
}

QString FormatMacAddress(const QString& hardwareAddress) {
    QStringList bytes;
    bool allZero = true;
    for (const QString& part : hardwareAddress.split(u':', Qt::SkipEmptyParts)) {
        // Longer hardware addresses are cut to six bytes; the parts after that are not even
        // parsed.
        if (bytes.size() == 6)
            break;
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || value > 0xFF)
            return QString();
        // Only the first four bytes count: "00:00:00:00:12:34" gives an empty text.
        if (bytes.size() < 4 && value != 0)
            allZero = false;
        // Pads to two digits, so "0:1a:2b:3c:4d:5e" becomes "00-1A-2B-3C-4D-5E".
        bytes.append(QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper());
    }
    if (bytes.isEmpty() || allZero)
        return QString();
    return bytes.join(u'-');
}

int ChooseAdapter(const QStringList& macs, const QString& rememberedMac) {
    int chosen = macs.isEmpty() ? -1 : 0;
    // With macs A, B, A a remembered A gives 2 and an unknown C gives 0. An empty remembered text
    // matches an address without a MAC.
    for (int i = 0; i < macs.size(); ++i)
        if (macs.at(i) == rememberedMac)
            chosen = i; // the last match stays chosen
    return chosen;
}

AdapterList ListAdapters(const QString& rememberedMac) {
    AdapterList list;
    const QString lines = GetLocalIPList();
    // Splitting an empty text would give one blank address, and chosen would be 0 instead of -1.
    if (!lines.isEmpty())
        list.addresses = lines.split(QStringLiteral("\r\n"));
    for (const QString& address : list.addresses)
        list.macs.append(GetMacAddress(address));
    list.chosen = ChooseAdapter(list.macs, rememberedMac);
    return list;
}
