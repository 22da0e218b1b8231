#pragma once

#include "monitor/store/settingslines.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// RingWatch.conf as a whole, in Qt's INI format. QSettings reads and formats the values, but
// only ever on private copies in a folder of this process; the file itself is read and
// replaced here: QSettings' own save renames a cut file into place when the disk is full, and
// its cache of parsed files misses a change of the same size made within the same millisecond.
using SettingsValues = QMap<QString, QVariant>;

enum class SettingsFileState {
    Missing,    // no file: no values
    Read,       // every value read
    Unreadable, // the file could not be read (no values); *error says why
    Damaged,    // lines that do not read back (*error says which): the values of the others
};

// Removes the private folders of copies that a process that ended left (a kill gives it no time
// to remove its own). Returns their paths.
QStringList RemoveStaleStagingFolders();

SettingsFileState ReadSettingsFile(const QString& path, SettingsValues* values,
                                   QString* error = nullptr);

// Replaces the file with exactly these values (its folder made when missing), user-only
// (0600): written whole beside it, synced, then renamed into place. On any failure the old
// file stays as it was and *error holds the reason.
bool WriteSettingsFile(const QString& path, const SettingsValues& values, QString* error = nullptr);
