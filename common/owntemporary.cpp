/*
 * Names temporary copies and removes those whose writer has ended. The two sides must agree on the
 * form of the name, because the removal reads the process id back out of it.
 */
#include "common/owntemporary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMark[] = "~rw";

} // namespace

QByteArray OwnTemporaryName(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    // The bound is 36 to the power of 6, so six base-36 digits always suffice; 35 becomes 00000z.
    const QByteArray random =
        QByteArray::number(QRandomGenerator::global()->bounded(quint64(2176782336)), 36)
            .rightJustified(6, '0');
    return folder + '.' + name + kMark + QByteArray::number(qint64(::getpid())) + '.' + random;
}

bool ProcessEnded(qint64 pid) {
    // Signal 0 only asks whether the process exists. Ids of 0 or less would address process
    // groups, so they count as ended without asking.
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

QStringList RemoveStaleTemporaries(const QString& folder, const QString& fileName) {
    const QRegularExpression own(
        QStringLiteral("^\\.%1%2([0-9]{1,10})\\.[0-9a-z]{6}$")
            .arg(QRegularExpression::escape(fileName), QString::fromLatin1(kMark)));
    // The wildcard only narrows the listing; the anchored expression above decides.
    const QString pattern = QLatin1Char('.') + fileName + QLatin1String(kMark) + QLatin1Char('*');
    QStringList removed;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = own.match(name);
        if (!match.hasMatch() || !ProcessEnded(match.captured(1).toLongLong()))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info {};
        // lstat looks at the name itself, so a symbolic link is not a regular file here and stays.
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || info.st_nlink != 1)
            continue;
        if (::unlink(path.constData()) == 0)
            removed.append(QFile::decodeName(path));
    }
    return removed;
}
