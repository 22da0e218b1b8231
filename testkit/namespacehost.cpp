/*
 * Builds and changes a namespace through a chain of `ip` commands that ends at the first failure,
 * with the reason left in `why`. Adapter names are derived from the host's name, so Readdress
 * finds what Join made.
 */
#include "testkit/namespacehost.h"

#include "testkit/netns.h"

#include <QList>

// Deleting the namespace destroys the veth end inside it, and its peer with it.
NamespaceHost::~NamespaceHost() {
    RunIp({"netns", "del", name_});
}

namespace {

// Linux allows 15 characters for an adapter name; hosts on one bridge must differ in their last
// six.
QString Inside(const QString& name) {
    return "v" + name.right(6);
}

} // namespace

// Removing the last address drops the default route too, so it is set again.
bool NamespaceHost::Readdress(const QString& from, const QString& to, QString* why) {
    return RunIp({"-n", name_, "addr", "del", from, "dev", Inside(name_)}, why) &&
           RunIp({"-n", name_, "addr", "add", to, "dev", Inside(name_)}, why) &&
           RunIp({"-n", name_, "route", "replace", "default", "dev", Inside(name_)}, why);
}

bool NamespaceHost::Join(const QString& bridge, const QString& address, QString* why) {
    const QString inside = Inside(name_), outside = "p" + name_.right(6);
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
