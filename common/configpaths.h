#pragma once

#include <QString>

// The maker's folder in the user's configuration location ($XDG_CONFIG_HOME/BRINDLEAF), where
// RingWatch keeps its settings and key and PhonebookPull its deploy-time settings. Computed on
// every call so that a changed XDG_CONFIG_HOME (a test's temporary profile) takes effect at once.
QString MakerConfigFolder();

// <MakerConfigFolder>/<fileName>
QString MakerConfigFile(const QString& fileName);
