#include "common/textfile.h"

#include "common/codepage.h"
#include "common/owntemporary.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kBomUtf8("\xEF\xBB\xBF", 3);
const QByteArray kBomUtf16LE("\xFF\xFE", 2);
const QByteArray kBomUtf16BE("\xFE\xFF", 2);

} // namespace

bool TextLines::Next(QStringView* line) {
    const qsizetype n = text_.size();
    if (next_ >= n)
        return false;
    qsizetype end = next_;
    while (end < n && text_[end] != u'\r' && text_[end] != u'\n')
        ++end;
    *line = text_.sliced(next_, end - next_);
    next_ = end + (end + 1 < n && text_[end] == u'\r' && text_[end + 1] == u'\n' ? 2 : 1);
    return true;
}

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    TextLines reader(text);
    for (QStringView line; reader.Next(&line);)
        lines.append(line.toString());
    return lines;
}

namespace {

QString DecodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

TextFileContent DecodeTextFile(const QByteArray& bytes) {
    TextFileContent result;
    QString text;
    if (bytes.startsWith(kBomUtf8)) {
        result.encoding = TextEncoding::Utf8Bom;
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(kBomUtf8.size()));
    } else if (bytes.startsWith(kBomUtf16LE)) {
        result.encoding = TextEncoding::Utf16LE;
        text = DecodeUtf16(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16LE);
    } else if (bytes.startsWith(kBomUtf16BE)) {
        result.encoding = TextEncoding::Utf16BE;
        text = DecodeUtf16(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16BE);
    } else if (IsValidUtf8(bytes)) {
        result.encoding = TextEncoding::Utf8;
        text = QString::fromUtf8(bytes);
    } else {
        // Not quite UTF-8. A UTF-8 file with a few damaged bytes stays UTF-8 (rewritten as CP932
        // it would mangle every other line): its well-formed multi-byte characters outnumber
        // the damaged bytes, which CP932 text almost never shows. CP932 when it reads with
        // fewer errors than UTF-8.
        const QString utf8 = QString::fromUtf8(bytes);
        const QString cp932 = DecodeCp932(bytes);
        qsizetype wellFormed = 0, damaged = 0;
        for (const QChar c : utf8) {
            if (c == QChar::ReplacementCharacter)
                ++damaged;
            else if (c.unicode() > 0x7F)
                ++wellFormed;
        }
        const qsizetype cp932Errors =
            cp932.count(QChar::ReplacementCharacter) + cp932.count(QChar(0x1A));
        const bool isCp932 = wellFormed <= damaged && cp932Errors < damaged;
        result.encoding = isCp932 ? TextEncoding::Cp932 : TextEncoding::Utf8;
        text = isCp932 ? cp932 : utf8;
    }
    result.lines = SplitTextLines(text);
    return result;
}

QByteArray EncodeTextLines(const QStringList& lines, TextEncoding encoding) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        return text.toUtf8();
    case TextEncoding::Utf16LE:
        return QStringEncoder(QStringConverter::Utf16LE).encode(text);
    case TextEncoding::Utf16BE:
        return QStringEncoder(QStringConverter::Utf16BE).encode(text);
    case TextEncoding::Cp932:
        return EncodeCp932(text);
    }
    return text.toUtf8();
}

QByteArray ByteOrderMark(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return kBomUtf8;
    case TextEncoding::Utf16LE:
        return kBomUtf16LE;
    case TextEncoding::Utf16BE:
        return kBomUtf16BE;
    case TextEncoding::Utf8:
    case TextEncoding::Cp932:
        break;
    }
    return {};
}

QByteArray EncodeTextFile(const QStringList& lines, TextEncoding encoding) {
    return ByteOrderMark(encoding) + EncodeTextLines(lines, encoding);
}

namespace {

bool Fail(QString* error, int code) {
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// What a name leads to when it is not a plain file, for the reason a write is refused.
QString KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

} // namespace

int OpenPlainFile(const QString& path, int flags, struct stat* info, QString* error) {
    // Opened without waiting: a FIFO at the name would otherwise hold the open until someone
    // writes to it, and no signal could end the program meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        Fail(error, errno);
        return -1;
    }
    if (::fstat(fd, info) != 0) {
        const int code = errno;
        ::close(fd);
        Fail(error, code);
        return -1;
    }
    if (!S_ISREG(info->st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("%1 is %2, not a file")
                         .arg(QFileInfo(path).absoluteFilePath(), KindOf(info->st_mode));
        return -1;
    }
    return fd;
}

bool ReadWholeFile(const QString& path, QByteArray* bytes, QString* error, qint64 limit) {
    struct stat info {};
    const int fd = OpenPlainFile(path, O_RDONLY, &info, error);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Fail(error, EIO);
    }
    *bytes = limit < 0 ? file.readAll() : file.read(limit);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ReadTextFile(const QString& path, TextFileContent* content, QString* error) {
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, error))
        return false;
    *content = DecodeTextFile(bytes);
    return true;
}

int WriteWhole(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    int failure = 0;
    while (written < bytes.size() && !failure) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0)
            written += n;
        else if (n == 0 || errno != EINTR)
            failure = n < 0 ? errno : ENOSPC;
    }
    return failure;
}

int WriteAndClose(int fd, const QByteArray& bytes) {
    int failure = WriteWhole(fd, bytes);
    if (::close(fd) != 0 && !failure)
        failure = errno;
    return failure;
}

namespace {

// The new name made durable. The file is in place already: a folder that cannot be opened
// for it (no read permission) takes nothing from what was written.
void SyncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A file of our own beside the target (O_EXCL, a name OwnTemporaryName makes, the target's
// permissions), written whole, synced when asked and closed, then put in its place.
bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error,
                 Durability durability, QString* replacedCopy,
                 std::optional<mode_t> mode = std::nullopt) {
    // A link (data.txt pointing where another program reads) stays a link: what it points to is
    // replaced.
    const QFileInfo info(path);
    const QString real = !info.isSymLink()                    ? path
                         : info.canonicalFilePath().isEmpty() ? info.symLinkTarget()
                                                              : info.canonicalFilePath();
    const QByteArray target = QFile::encodeName(real);
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    // A FIFO, a device or a folder at the name is someone's on purpose: never replaced by a file.
    if (replacing && !S_ISREG(old.st_mode)) {
        if (error)
            *error = QStringLiteral("%1 is %2, not a file")
                         .arg(QFileInfo(real).absoluteFilePath(), KindOf(old.st_mode));
        return false;
    }
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = OwnTemporaryName(target);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode        ? *mode
                    : replacing ? (old.st_mode & 07777)
                                : 0666);
        if (fd < 0 && errno != EEXIST)
            return Fail(error, errno);
    }
    if (fd < 0)
        return Fail(error, EEXIST);
    if (mode || replacing)
        ::fchmod(fd, mode ? *mode : old.st_mode & 07777); // the umask took bits the old file had
    int code = WriteWhole(fd, bytes);
    if (!code && durability == Durability::Synced && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && !code)
        code = errno;
    if (code) {
        ::unlink(temporary.constData());
        return Fail(error, code);
    }
    // The names are swapped rather than the new file renamed over the old one: ext4 writes a
    // file renamed over another out to disk before the rename returns (half a millisecond
    // here). The swap is as atomic for every reader; the old content, now under the
    // temporary name, is removed after.
    if (replacing && ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                                 RENAME_EXCHANGE) == 0) {
        if (replacedCopy && durability == Durability::Later)
            *replacedCopy = QFile::decodeName(temporary);
        else
            ::unlink(temporary.constData());
    } else if (::rename(temporary.constData(), target.constData()) != 0) {
        code = errno;
        ::unlink(temporary.constData());
        return Fail(error, code);
    }
    if (durability == Durability::Synced)
        SyncFolder(QFileInfo(QFile::decodeName(target)).absolutePath());
    return true;
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         Durability durability, QString* replacedCopy) {
    if (replacedCopy)
        replacedCopy->clear();
    return ReplaceFile(path, bytes, error, durability, replacedCopy);
}

bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* error) {
    return ReplaceFile(path, bytes, error, Durability::Synced, nullptr, 0600);
}

bool SyncFile(const QString& path, QString* error) {
    const QFileInfo info(path);
    for (const QString& name : {info.absoluteFilePath(), info.absolutePath()}) {
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return Fail(error, errno);
        const int result = ::fsync(fd);
        const int code = errno;
        ::close(fd);
        if (result != 0 && code != EINVAL) // a folder on a file system that cannot sync one
            return Fail(error, code);
    }
    return true;
}

bool AppendToFile(const QString& path, const QByteArray& bytes, const FileStamp& expected,
                  const QByteArray& head, FileStamp* after, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    const int fd = OpenPlainFile(path, O_WRONLY | O_APPEND | O_CREAT, &info, error);
    if (fd < 0)
        return false;
    const FileStamp now = StampOf(info);
    const bool fresh = info.st_size == 0;
    if (!fresh && !(expected == now)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("it is not the file this program wrote last");
        return false;
    }
    const QByteArray added = fresh ? head + bytes : bytes;
    int code = WriteWhole(fd, added);
    // Half a line is never left: a write that did not go through whole is taken back.
    if (code && ::ftruncate(fd, info.st_size) != 0)
        qWarning("%s: a part-written line could not be taken back", name.constData());
    struct stat written {};
    if (!code && ::fstat(fd, &written) != 0)
        code = errno;
    if (::close(fd) != 0 && !code)
        code = errno;
    if (code)
        return Fail(error, code);
    if (after)
        *after = StampOf(written);
    return true;
}

bool WriteTextFile(const QString& path, const QStringList& lines, TextEncoding encoding,
                   QString* error, Durability durability) {
    return WriteFileAtomically(path, EncodeTextFile(lines, encoding), error, durability);
}
