#pragma once

#include "common/filestamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

// The suite's text files (address.lst, history.txt, the call file, the importer's lists).
// Written as UTF-8 without BOM by default, CR LF after every line; read in whatever encoding
// the Windows version or another editor left them, so that a rewrite can keep that encoding.
enum class TextEncoding {
    Utf8,    // no BOM: the local 8-bit encoding of this platform
    Utf8Bom, // UTF-8 with byte-order mark
    Utf16LE, // with byte-order mark
    Utf16BE, // with byte-order mark
    Cp932,   // windows-31j, as written by the Windows version on a Japanese system
};

struct TextFileContent {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Bytes to lines: a byte-order mark decides the encoding; without one the bytes are UTF-8 when
// they are valid UTF-8 and CP932 otherwise. Lines end at CR LF, lone CR or lone LF; a final
// line break adds no empty line.
TextFileContent DecodeTextFile(const QByteArray& bytes);

// Lines to bytes: the encoding's byte-order mark where it has one, each line followed by CR LF.
// A character the encoding cannot hold becomes that encoding's replacement character.
QByteArray EncodeTextFile(const QStringList& lines, TextEncoding encoding = TextEncoding::Utf8);
// The same lines without the byte-order mark: what an append adds to such a file.
QByteArray EncodeTextLines(const QStringList& lines, TextEncoding encoding);
// The encoding's byte-order mark; empty for those written without one.
QByteArray ByteOrderMark(TextEncoding encoding);

// Lines of a text: CR LF, lone CR and lone LF each end a line; a break at the very end adds no
// empty line. The one line-splitting rule of the suite (files and datagrams alike).
QStringList SplitTextLines(const QString& text);

// The same lines one at a time, without copies, for a reader that stops early (a datagram's
// headers before its body).
class TextLines {
public:
    explicit TextLines(QStringView text) : text_(text) {}
    // The next line; false after the last.
    bool Next(QStringView* line);

private:
    QStringView text_;
    qsizetype next_ = 0;
};

// Opens a plain file with the flags (O_CREAT makes it 0666 less the umask) without waiting: a
// FIFO, device or folder at the name is refused at once with a reason that says what it is.
// The descriptor, with its stat in *info; -1 (and why) when it cannot be had.
int OpenPlainFile(const QString& path, int flags, struct stat* info, QString* error = nullptr);

// Reads a whole plain file (at most limit bytes when limit is not negative). A FIFO, device or
// folder at the name is refused at once, never waited on. Returns false (and says why in
// *error) when it cannot be read.
bool ReadWholeFile(const QString& path, QByteArray* bytes, QString* error = nullptr,
                   qint64 limit = -1);

// Reads a whole file. Returns false (and says why in *error) when it cannot be read.
bool ReadTextFile(const QString& path, TextFileContent* content, QString* error = nullptr);

// Whether a write waits for the disk. Later: the file is complete and in place for every
// reader at once (a killed process leaves the old or the new file), and SyncFile makes it
// survive a power cut afterwards, off the caller's thread.
enum class Durability { Synced, Later };

// Replaces the whole file with the bytes atomically: written and flushed beside it (synced
// unless Later), then put in its place; on any failure the old file stays as it was and
// *error holds the system's reason. A replaced file keeps its permissions; a FIFO, device or
// folder at the name is refused, never replaced. With Later and
// replacedCopy, the old content may be left under the name in *replacedCopy, for the caller
// to remove off its hurried path (empty when nothing was left).
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         Durability durability = Durability::Synced,
                         QString* replacedCopy = nullptr);

// WriteFileAtomically (synced) for a file that is the user's alone: mode 0600 from its first
// byte, a new file as well as a replaced one.
bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes all the bytes to an open file; 0, or the system's reason (errno) for the first failure
// (a file that takes no more bytes counts as a full disk).
int WriteWhole(int fd, const QByteArray& bytes);
// WriteWhole, then closes the file.
int WriteAndClose(int fd, const QByteArray& bytes);

// Adds the bytes at the end of the plain file at path, only while it is the file `expected`
// stamps (as its writer last left it), or when it is empty or missing (made, `head` first: a
// byte-order mark). The file's stamp afterwards in *after. False (and why) when it is another
// file now, not a plain file, or the write failed; a write that did not go through whole is
// taken back, never leaving half a line. Not synced: SyncFile does that.
bool AppendToFile(const QString& path, const QByteArray& bytes, const FileStamp& expected,
                  const QByteArray& head, FileStamp* after, QString* error = nullptr);

// Makes a file written with Durability::Later, and its name in its folder, durable.
bool SyncFile(const QString& path, QString* error = nullptr);

// Replaces the whole file atomically: the old content stays until the new one is complete, so
// a crash or a full disk never leaves half a file. Returns false (and says why) on failure.
bool WriteTextFile(const QString& path, const QStringList& lines,
                   TextEncoding encoding = TextEncoding::Utf8, QString* error = nullptr,
                   Durability durability = Durability::Synced);
