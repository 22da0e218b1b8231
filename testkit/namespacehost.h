#pragma once

#include <QString>
#include <QStringList>

// Another host on the test network: a named network namespace whose one adapter is a veth end,
// the other end joined to a bridge of the test's own namespace (see EnterTestNetwork), with an
// address and a default route through it. Programs run in it behind command(). The namespace is
// removed when this goes away, also after a failed join.
class NamespaceHost {
public:
    explicit NamespaceHost(const QString& name) : name_(name) {}
    ~NamespaceHost();
    NamespaceHost(const NamespaceHost&) = delete;
    NamespaceHost& operator=(const NamespaceHost&) = delete;

    // address: "192.0.2.11/24". False (and why) when a step fails.
    bool Join(const QString& bridge, const QString& address, QString* why);
    // Gives the adapter another address in place of one it has, as a lease that changed does: the
    // old one goes first (it was the primary: the kernel would take a secondary of the same
    // subnet with it); false (and why) when a step fails.
    bool Readdress(const QString& from, const QString& to, QString* why);
    // The prefix that runs a program inside (`ip netns exec <name>`).
    QStringList command() const { return {"ip", "netns", "exec", name_}; }

private:
    QString name_;
};
