/*
 * Finds an executable PhonebookPull and starts it, searching anew at each start.
 */
#include "monitor/ui/importerstart.h"

#include "common/shellopen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ImporterPath() {
    const QString name = QStringLiteral("PhonebookPull");
    for (const QString& candidate : {QDir::current().absoluteFilePath(name),
                                     QCoreApplication::applicationDirPath() + u'/' + name}) {
        // A folder of that name or a file without execute permission is passed over, and the
        // search goes on to the next place.
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

bool StartImporter() {
    const QString importer = ImporterPath();
    return !importer.isEmpty() && StartProgram(importer, {}, QDir::currentPath());
}
