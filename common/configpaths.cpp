/*
 * Only puts the path strings together; neither function creates the folder or checks that it
 * exists.
 */
#include "common/configpaths.h"

#include <QStandardPaths>

QString MakerConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/BRINDLEAF");
}

QString MakerConfigFile(const QString& fileName) {
    return MakerConfigFolder() + QLatin1Char('/') + fileName;
}
