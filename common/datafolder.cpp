/*
 * Looks for the flag among the arguments, and creates and enters the data folder, after which
 * relative file names resolve there for the whole process.
 */
#include "common/datafolder.h"

#include <QDir>
#include <QStandardPaths>

QString DataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/BRINDLEAF/RingWatch");
}

bool DataFolderRequested(const QStringList& arguments) {
    // Starts at 1 to pass over the program's name; an empty list gives false.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i).compare(QLatin1String(kDataFolderFlag), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool EnterDataFolder(QString* error) {
    const QString folder = DataFolder();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        *error = QStringLiteral("cannot change to %1").arg(folder);
        return false;
    }
    return true;
}
