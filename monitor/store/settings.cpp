/*
 * Keeps the program's settings in TDM's fields, read from the store one at a time and saved in a
 * single write. DataModuleCreate fills them, with other defaults when a sibling program is found,
 * and RegSave stores them. IncCallCNT changes only the field; CallValues packs the count and the
 * event mode as a short list for the store. The flags set by ApplyCommandLine are not saved, and
 * RouterAddressProblem works on its argument alone.
 */
#include "monitor/store/settings.h"

#include "monitor/store/regstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <limits>

namespace {

// The first existing file wins, so the order of SiblingApps is an order of preference. The row
// found indexes the same table later; -1 means none.
qint32 FindSiblingApp() {
    for (qsizetype row = 0; row < qsizetype(SiblingApps.size()); ++row)
        if (QFileInfo::exists(QString::fromLatin1(SiblingApps[row])))
            return qint32(row);
    return -1;
}

QString ProgramFolderWithDelimiter() {
    // Qt knows the program's folder only once an application object exists; until then the current
    // folder stands in.
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

// A stored RunProgrum that already names a file (saved from an earlier start) is complete;
// only a folder gets the sibling's file name appended, so repeated saves don't pile it up.
QString SiblingProgramPath(const QString& stored, const QString& fileName) {
    // "/opt/tools/" with "app" gives "/opt/tools/app", which the next load returns unchanged. A
    // folder stored without its final slash counts as a file.
    if (stored.isEmpty() || stored.endsWith(u'/') || stored.endsWith(u'\\'))
        return stored + fileName;
    return stored;
}

} // namespace

QString TDM::DefaultSmtpMessage() {
    return QStringLiteral("[MyNo]に着信しました。\r\n■受信日時：[DateTime]\r\n■発信元：[GetNo]"
                          "\r\n注）本メールに返信することはできません");
}

// Each read stores its default when the value is missing from a usable file. A default changed
// here later, or another adapter address passed in, therefore does not replace what an existing
// file holds.
void TDM::DataModuleCreate(const QString& defaultAdapterMac) {
    rDOMAIN = RegReadString(QStringLiteral("Domain"), QStringLiteral("192.168.1.1"));
    rNAISEM = RegReadString(QStringLiteral("Naisen"), QStringLiteral("3"));
    rUSERID = RegReadString(QStringLiteral("UserId"), QStringLiteral("0003"));
    rPASSWD = RegReadProtected(QStringLiteral("Password"), QString());

    // Found before the fields below, because it decides which of them are read and with what
    // defaults.
    rRegExeNo = FindSiblingApp();
    if (rRegExeNo < 0) {
        rSTARTUP = RegReadBool(QStringLiteral("StartUp"), false);
        rAUTOCNNECT = RegReadBool(QStringLiteral("AutoConnect"), false);
        rHISFILE = RegReadBool(QStringLiteral("HistoryFile"), false);
    } else {
        // The stored flags are not consulted here, but RegSave writes these as 1, so they stay on
        // even if the sibling is gone at a later start.
        rSTARTUP = rAUTOCNNECT = rHISFILE = true;
    }

    rCallCNT = RegReadInteger(QStringLiteral("CallCNT"), 0);

    if (rRegExeNo < 0) {
        rEVENTMODE = RegReadInteger(QStringLiteral("EventMode"), 0);
        rSAVEFILE = RegReadString(QStringLiteral("SaveFile"), QStringLiteral("data.txt"));
        rRUNPROGRAM = RegReadString(QStringLiteral("RunProgrum"), QString());
    } else {
        // The 1 applies only while no EventMode is stored: a file first filled without a sibling
        // keeps its 0.
        rEVENTMODE = RegReadInteger(QStringLiteral("EventMode"), 1);
        rSAVEFILE = RegReadString(QStringLiteral("SaveFile"), QStringLiteral("data.txt"));
        const QString stored =
            RegReadString(QStringLiteral("RunProgrum"), ProgramFolderWithDelimiter());
        // The read above may have stored the bare folder; the completed path lives in the field
        // until RegSave writes it.
        rRUNPROGRAM = SiblingProgramPath(stored, QString::fromLatin1(SiblingApps[rRegExeNo]));
    }

    rEMAIL = RegReadString(QStringLiteral("SMTP_EMAIL"), QString::fromLatin1(kDefaultSmtpEmail));
    rSMTPSV = RegReadString(QStringLiteral("SMTP_SERVER"), QString::fromLatin1(kDefaultSmtpServer));
    rSMTPPORT = RegReadString(QStringLiteral("SMTP_PORT"), QStringLiteral("587"));
    rSMTPAUTH = RegReadBool(QStringLiteral("SMTP_AUTH"), true);
    rSMTPACCOUNT = RegReadString(QStringLiteral("SMTP_ACCOUNT"), QStringLiteral("xxxxx"));
    rSMTPPASSWD =
        RegReadProtected(QStringLiteral("SMTP_PASSWD"), QString::fromLatin1(kDefaultSmtpPasswd));
    rSMTPMESS = RegReadString(QStringLiteral("SMTP_MESSAGE"), DefaultSmtpMessage());

    rADAPTER_MAC = RegReadString(QStringLiteral("AdapterMac"), defaultAdapterMac);
    rMQTT.Load();
}

bool TDM::RegSave() {
    // All values in one write of the store, in this order.
    QList<RegValue> values{
        {QStringLiteral("Domain"), rDOMAIN},
        {QStringLiteral("Naisen"), rNAISEM},
        {QStringLiteral("UserId"), rUSERID},
        ProtectedValue(QStringLiteral("Password"), rPASSWD),
        {QStringLiteral("StartUp"), rSTARTUP},
        {QStringLiteral("AutoConnect"), rAUTOCNNECT},
        {QStringLiteral("HistoryFile"), rHISFILE},
        {QStringLiteral("EventMode"), rEVENTMODE},
        {QStringLiteral("SaveFile"), rSAVEFILE},
        {QStringLiteral("RunProgrum"), rRUNPROGRAM},
        {QStringLiteral("SMTP_EMAIL"), rEMAIL},
        {QStringLiteral("SMTP_SERVER"), rSMTPSV},
        {QStringLiteral("SMTP_PORT"), rSMTPPORT},
        {QStringLiteral("SMTP_AUTH"), rSMTPAUTH},
        {QStringLiteral("SMTP_ACCOUNT"), rSMTPACCOUNT},
        ProtectedValue(QStringLiteral("SMTP_PASSWD"), rSMTPPASSWD),
        {QStringLiteral("SMTP_MESSAGE"), rSMTPMESS},
        {QStringLiteral("AdapterMac"), rADAPTER_MAC},
        {QStringLiteral("CallCNT"), rCallCNT},
    };
    values += rMQTT.Values();
    // ByUser allows a damaged file to be replaced, after a copy of it is kept. The result is false
    // also when a password could not be protected, although the other values were written.
    return RegWriteAll(values, SettingsSave::ByUser);
}

// Only the file goes: the fields keep their values, and a later RegSave would write them all back.
bool TDM::RegClear() {
    return RegDeleteAll();
}

// Both flags are cleared first, so a repeated call reflects its own arguments only. Case does not
// matter ("-d" works as "/D"), and unknown arguments are passed over.
void TDM::ApplyCommandLine(const QStringList& args) {
    rDEBUG = false;
    rLOGMODE = false;
    for (const QString& arg : args) {
        const QString flag = arg.toUpper();
        if (flag == QLatin1String("/D") || flag == QLatin1String("-D"))
            rDEBUG = true;
        if (flag == QLatin1String("/L") || flag == QLatin1String("-L"))
            rLOGMODE = true;
    }
}

// The limit is tested before adding, since signed overflow is undefined: 0 gives 1, 41 gives 42,
// 2147483647 and -5 give 1.
qint32 TDM::IncCallCNT() {
    // Past the largest count it starts again at 1 (a stored negative one too), never negative.
    rCallCNT = rCallCNT >= 1 && rCallCNT < std::numeric_limits<qint32>::max() ? rCallCNT + 1 : 1;
    return rCallCNT;
}

// The names must match those in DataModuleCreate and RegSave, or the count would be stored where
// no load looks for it.
QList<RegValue> TDM::CallValues() const {
    return {{QStringLiteral("EventMode"), rEVENTMODE}, {QStringLiteral("CallCNT"), rCallCNT}};
}

QString RouterAddressProblem(const QString& address) {
    if (address.trimmed().isEmpty())
        return QStringLiteral("ルーターのアドレスを入力してください");
    static const QRegularExpression ipv4(
        QStringLiteral("^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}"
                       "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    if (ipv4.match(address).hasMatch())
        return QString();
    // A host name: labels of letters, digits and hyphens (RFC 1123), not all digits.
    static const QRegularExpression hostName(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    if (hostName.match(address).hasMatch() && !digitsAndDots.match(address).hasMatch())
        return QString();
    return QStringLiteral("ルーターのアドレスが正しくありません（例: 192.168.1.1）");
}
