#include "monitor/store/versioninfo.h"

#include "monitor/store/versiontable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

QString GetVersionInfoString(int index) {
    if (index < 0 || index >= int(kVersionValues.size()))
        return QString();
    return QString::fromUtf8(kVersionValues[index]);
}

ProgramIdentity ProgramIdentity::Read() {
    ProgramIdentity id;
    // Counted from 0 in kVersionKeys, 4 is InternalName, 3 FileVersion and 5 LegalCopyright.
    id.CtiPROGRAM = GetVersionInfoString(4);
    id.CtiVERSION = GetVersionInfoString(3);
    id.CtiCOPYRIGHT = GetVersionInfoString(5);
    id.CtiAGENT = id.CtiPROGRAM + u'/' + id.CtiVERSION + u' ' + id.CtiCOPYRIGHT;
    return id;
}

QString ProductPageUrl() {
    const QString configured = QString::fromUtf8(kProductPageUrl);
    if (!configured.isEmpty())
        return configured;
    // The README installed beside the programs, else the source tree's (a build run in place).
    for (const QString& readme : {QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../share/doc/ringwatch/README.md"),
                                  QString::fromUtf8(kSourceReadme)})
        if (QFileInfo(readme).isFile())
            return QUrl::fromLocalFile(QFileInfo(readme).canonicalFilePath()).toString();
    return QStringLiteral("file:///usr/share/doc/ringwatch/README.md");
}
