#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class PreparedFile;

// The call file: line 1 who called (name, number or "非通知着信"), line 2 the running count.
// Replaced whole on every write, at once and not synced (SyncFile makes it durable later; the
// old content may be left in *replacedCopy, see WriteFileAtomically). False (and why) when it
// cannot be written. With prepared, through the file made ready for it, when it is.
bool WriteCallFile(const QString& path, const QString& caller, qint32 count,
                   QString* error = nullptr, QString* replacedCopy = nullptr,
                   PreparedFile* prepared = nullptr);

// The arguments a program gets for a call: Access applications (.accde, .accdb, .accdr in
// any case) "/cmd" and the number; other programs the number alone, and nothing at all (the
// program is not started) when the number starts with "-" (an option to the program) or holds
// a blank, a control character, a double quote or one of & | < > ^ %.
std::optional<QStringList> ProgramArguments(const QString& program, const QString& getNo);

// Starts the program for a call; nothing happens when it does not name an existing file or
// the number cannot be handed over. True when it was started.
bool StartCallProgram(const QString& program, const QString& getNo);
