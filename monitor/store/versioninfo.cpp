/*
 * Looks version texts up by their place in a table and joins three of them into the agent text.
 */
#include "monitor/store/versioninfo.h"

#include "monitor/store/versiontable.h"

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
    return QString::fromUtf8(kProductPageUrl);
}
