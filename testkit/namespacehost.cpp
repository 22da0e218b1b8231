/*
 * Builds the host with a fixed sequence of ip commands, the namespace first, since later steps
 * move an adapter into it.
 */
#include "testkit/namespacehost.h"

#include "testkit/netns.h"

#include <QList>

NamespaceHost::~NamespaceHost() {
    RunIp({"netns", "del", name_});
}

bool NamespaceHost::Join(const QString& bridge, const QString& address, QString* why) {
    // "ns-abc123" gives "vabc123" and "pabc123", within the kernel's 15 characters for adapter
    // names. Hosts living together need different last six characters.
    const QString inside = "v" + name_.right(6), outside = "p" + name_.right(6);
    const QList<QStringList> steps = {
        {"netns", "add", name_},
        {"link", "add", inside, "type", "veth", "peer", "name", outside},
        {"link", "set", inside, "netns", name_},
        {"link", "set", outside, "master", bridge, "up"},
        {"-n", name_, "link", "set", "lo", "up"},
        {"-n", name_, "addr", "add", address, "dev", inside},
        {"-n", name_, "link", "set", inside, "up"},
        {"-n", name_, "route", "add", "default", "dev", inside},
    };
    for (const QStringList& step : steps)
        if (!RunIp(step, why))
            return false;
    return true;
}
