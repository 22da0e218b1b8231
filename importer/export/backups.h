#pragma once

#include <QString>
#include <QStringList>

// How many dated copies of an output file are kept.
inline constexpr int kBackupGenerations = 5;

// Keeps what the file holds now as <name>.<yyyyMMdd-HHmmss>.bak (with -2, -3 … for a second
// copy within the same second) and removes the oldest of those copies beyond the last five;
// nothing when there is no file yet. The copy's name in *backup. False (and why) when the
// copy cannot be made.
bool KeepDatedBackup(const QString& fileName, QString* backup, QString* error);

// The dated copies of the file, oldest first: only names of the form above that are plain
// files (a person's own "<name>.bak" or a link is never one of them).
QStringList DatedBackups(const QString& fileName);
