#pragma once

#include <QStringList>
#include <string>

// Moves this process into a network namespace of its own (needs root) and builds its network
// with the given `ip` commands. Returns an empty text on success, else why it could not.
// Traffic inside it never leaves the namespace.
std::string EnterTestNetwork(const QStringList& ipCommands);
