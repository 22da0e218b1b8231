#pragma once

#include <QMap>
#include <QString>

// What RingWatch did under strace, for the call-path benchmark's per-call counts.
struct TraceCounts {
    int settingsReplaced = 0;    // renames onto RingWatch.conf
    int openedToWrite = 0;       // files (any) opened for writing
    int syncs = 0;               // fsync and fdatasync
    QMap<QString, int> syncsFor; // by the file they serve
};

// Counts what the traced RingWatch did within the time window, from strace -f -ttt -y lines. A
// sync of a file on its way to a name (a temporary file, a lock, a private copy) counts for the
// file its thread renames into place next.
TraceCounts CountTrace(const QString& path, double fromSeconds, double toSeconds,
                       const QString& home);
