#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <string>

// One adapter of a test network. A veth pair: `name` carries the MAC and the addresses, `peer`
// is its other end (the segment beyond, nobody on it). Or a bridge that hosts join later
// (NamespaceHost); a bridge has no carrier until one does.
struct TestAdapter {
    QString name = QStringLiteral("v0");
    QString peer = QStringLiteral("v1");
    QStringList addresses = {}; // "192.0.2.10/24" in this order; ip's options may follow the prefix
    QString mac = {};           // empty: the kernel's own
    bool up = true;             // both ends of a veth pair
    bool bridge = false;
};

// The adapter most tests need beside loopback: v0 at 192.0.2.5/24, for RingWatch to announce.
TestAdapter LanAdapter();

// Moves this process into a network namespace of its own (needs root) with loopback up and the
// adapters made, and returns once each veth pair that is up has its carrier (it comes a moment
// after "up", and only running adapters count as local). Empty text on success, else why it
// could not. Traffic inside it never leaves the namespace.
std::string EnterTestNetwork(const QList<TestAdapter>& adapters = {});

// Runs `ip` with the arguments, as a test changes its network; false (and why) when it fails.
bool RunIp(const QStringList& arguments, QString* why = nullptr);
