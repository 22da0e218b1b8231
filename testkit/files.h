#pragma once

#include "common/textfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// A file's whole text (UTF-8) as a test reads what a program wrote; empty when it is missing.
inline QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A file's bytes exactly as they are on disk; empty when it is missing.
inline QByteArray ReadBytes(const QString& path) {
    QByteArray bytes;
    ReadWholeFile(path, &bytes);
    return bytes;
}

// Writes the bytes as a test prepares a file for a program; false when it cannot.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A text file's lines as the program's own reader gives them (any encoding, any line ends),
// joined by "\n"; "<missing>" when it cannot be read.
inline QString ReadAll(const QString& path) {
    TextFileContent content;
    return ReadTextFile(path, &content) ? content.lines.join('\n') : QStringLiteral("<missing>");
}
