#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The temporary files this program leaves beside a file it replaces, and their removal after a
// kill. The name is hidden, carries the writer's process id and a mark no person would type
// (".data.txt~rw4242.k3x9q0"), so that a later start removes its own stale copies and never a
// file of the user's that merely looks alike (RingWatch.conf.backup, data.txt.old001).

// A fresh name for a temporary copy of the file at `target` (an encoded path), in its folder.
QByteArray OwnTemporaryName(const QByteArray& target);

// Whether no process with this id runs (one of another user's counts as running).
bool ProcessEnded(qint64 pid);

// Removes the temporary copies of `fileName` in `folder` that a process that ended left: plain
// files of this user with one name, under a name OwnTemporaryName makes. Returns their paths.
QStringList RemoveStaleTemporaries(const QString& folder, const QString& fileName);
