/*
 * Copies a file beside itself under a name dated to the second, then deletes the oldest copies
 * beyond kBackupGenerations. The folder is the only record: Copies reads it anew each time, and
 * listing and pruning both rely on its oldest-first order. Pruning follows a successful copy, so a
 * failed one costs no older backup.
 */
#include "importer/export/backups.h"

#include "common/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

struct Dated {
    QString path;
    QString stamp;
    int serial = 1;
};

QList<Dated> Copies(const QString& fileName) {
    const QFileInfo file(fileName);
    const QRegularExpression pattern(QStringLiteral("^%1\\.(\\d{8}-\\d{6})(?:-(\\d{1,4}))?\\.bak$")
                                         .arg(QRegularExpression::escape(file.fileName())));
    QList<Dated> copies;
    const QDir folder = file.absoluteDir();
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (!match.hasMatch() || entry.isSymLink())
            continue;
        // The first copy of a second has no suffix and counts as 1, ahead of "-2".
        const int serial = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
        copies.append({entry.absoluteFilePath(), match.captured(1), serial});
    }
    // Fixed-width stamps sort by time as text; serials compare as numbers, putting "-10" after
    // "-2".
    std::sort(copies.begin(), copies.end(), [](const Dated& a, const Dated& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.serial < b.serial;
    });
    return copies;
}

} // namespace

QStringList DatedBackups(const QString& fileName) {
    QStringList paths;
    for (const Dated& copy : Copies(fileName))
        paths.append(copy.path);
    return paths;
}

bool KeepDatedBackup(const QString& fileName, QString* backup, QString* error) {
    backup->clear();
    // Nothing to keep counts as success, with *backup left empty.
    if (!QFileInfo(fileName).isFile())
        return true;
    const QString stamp = WallNow().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = QStringLiteral("%1.%2.bak").arg(fileName, stamp);
    // exists() is false for a dangling link, hence the second test.
    for (int serial = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++serial)
        name = QStringLiteral("%1.%2-%3.bak").arg(fileName, stamp).arg(serial);
    if (!QFile::copy(fileName, name)) {
        *error = QStringLiteral("%1 を %2 に残せなかったので、書き込みを取りやめました。")
                     .arg(fileName, name);
        return false;
    }
    *backup = name;
    const QList<Dated> copies = Copies(fileName);
    // The new copy counts too: with 5 copies and a limit of 3, indexes 0 and 1 go.
    for (qsizetype i = 0; i + kBackupGenerations < copies.size(); ++i)
        QFile::remove(copies.at(i).path);
    return true;
}
