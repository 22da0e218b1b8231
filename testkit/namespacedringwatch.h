#pragma once

#include "testkit/namespacehost.h"
#include "testkit/ringwatchprocess.h"

#include <QDir>
#include <QString>

// A host on the test network (a named network namespace joined to the bridge) with a RingWatch
// of a profile of its own in it; the namespace goes after its RingWatch has ended.
class NamespacedRingWatch {
public:
    NamespacedRingWatch(const QString& name, const QString& address)
        : host_(name), address_(address) {}

    // Joins the bridge with the host's address (a /24); false (and why) when it cannot.
    bool Join(const QString& bridge, QString* why) {
        return host_.Join(bridge, address_ + "/24", why);
    }
    RingWatchProcess& ringwatch() { return ringwatch_; }
    NamespaceHost& host() { return host_; }
    // A file of the profile's working folder.
    QString File(const QString& name) const { return QDir(ringwatch_.home()).filePath(name); }

private:
    NamespaceHost host_;
    QString address_;
    RingWatchProcess ringwatch_{host_.command()};
};
