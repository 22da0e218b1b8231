#include "monitor/app/settingskeeper.h"

#include "common/datafolder.h"
#include "common/logging.h"
#include "common/textfile.h"
#include "monitor/app/notices.h"
#include "monitor/calls/callactions.h"
#include "monitor/platform/startupentry.h"
#include "monitor/store/regstore.h"
#include "monitor/store/versioninfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

SettingsKeeper::SettingsKeeper(Notices& notices, QObject* parent)
    : QObject(parent), notices_(notices) {
    offers_.saved = [this] { CallSettingsChanged(); };
}

SettingsKeeper::~SettingsKeeper() {
    Settle();
}

void SettingsKeeper::Start(const QStringList& arguments, const QString& firstAdapterMac) {
    firstStart_ = !QFileInfo::exists(SettingsFilePath());
    RemoveSettingsLeftovers(); // this is the only instance: what is left there is a dead one's
    CheckSettingsFile();
    // A profile written by hand may hold its passwords in clear text: they are stored
    // protected now, not at a save that a run without windows never makes.
    const QStringList madeSecret =
        ProtectClearTexts({QStringLiteral("Password"), QStringLiteral("SMTP_PASSWD"),
                           QStringLiteral("MQTT/Password")});
    if (!madeSecret.isEmpty())
        qCInfo(lcSettings).noquote()
            << "passwords written in clear text are now stored encrypted:" << madeSecret.join(", ");
    dm_.DataModuleCreate(firstAdapterMac);
    ContinueCallCount();
    offers_.ReadStored();
    dm_.ApplyCommandLine(arguments.mid(1));
    PrepareCallFile();
}

void SettingsKeeper::ContinueCallCount() {
    // The call file is written before its count is stored: after a kill in between, the count
    // goes on from the file's, never giving a number again.
    TextFileContent callFile;
    bool number = false;
    const qint32 written = QFileInfo::exists(dm_.rSAVEFILE) &&
                                   ReadTextFile(dm_.rSAVEFILE, &callFile) &&
                                   callFile.lines.size() >= 2
                               ? callFile.lines.at(1).toInt(&number)
                               : 0;
    if (number && written > dm_.rCallCNT) {
        dm_.rCallCNT = written;
        unsettledCaller_ = callFile.lines.at(0);
    }
}

bool SettingsKeeper::Store(const StoredSettings& v) {
    dm_.rDOMAIN = v.domain;
    dm_.rNAISEM = v.extension;
    dm_.rUSERID = v.userId;
    dm_.rPASSWD = v.password;
    dm_.rSTARTUP = v.startUp;
    dm_.rAUTOCNNECT = v.autoConnect;
    dm_.rHISFILE = v.historyFile;
    dm_.rADAPTER_MAC = v.adapterMac;
    dm_.rEVENTMODE = v.eventMode;
    return SaveSettingsOrSay();
}

void SettingsKeeper::Discard() {
    Settle(); // a call's late write would bring the file back
    dm_.RegClear();
}

void SettingsKeeper::SetEventMode(int index) {
    dm_.rEVENTMODE = index;
    PrepareCallFile();
}

void SettingsKeeper::StoreCallFile(const QString& path) {
    dm_.rSAVEFILE = path;
    SaveSettings();
    PrepareCallFile();
}

void SettingsKeeper::StoreCallProgram(const QString& path) {
    dm_.rRUNPROGRAM = path;
    SaveSettings();
}

void SettingsKeeper::StoreMailSettings(const MailSettings& mail,
                                       const std::optional<QString>& templateText) {
    dm_.rEMAIL = mail.email;
    dm_.rSMTPSV = mail.server;
    dm_.rSMTPPORT = mail.port;
    dm_.rSMTPAUTH = mail.auth;
    dm_.rSMTPACCOUNT = mail.account;
    dm_.rSMTPPASSWD = mail.password;
    if (templateText)
        dm_.rSMTPMESS = *templateText;
    SaveSettings();
}

bool SettingsKeeper::StoreBrokerSettings(const BrokerSettings& broker) {
    dm_.rMQTT = broker;
    return SaveSettingsOrSay();
}

void SettingsKeeper::ApplyStartupEntry(bool on, const ProgramIdentity& identity) {
    const QString program = QCoreApplication::applicationFilePath();
    const QString folder = GetSpecialFolderPath(SpecialFolder::Startup);
    // Started by the entry, RingWatch works in the user's data folder, as from the menu. The
    // entry is named as the menu's, with its icon; one under the name earlier releases gave it
    // goes when the new one is made.
    if (on) {
        const QString earlier = EarlierStartupEntry(identity);
        if (CreateShortcut(program, folder, QStringLiteral("jp.brindleaf.RingWatch"),
                           {QLatin1String(kDataFolderFlag)}, DataFolder(),
                           QStringLiteral("ringwatch")) &&
            !earlier.isEmpty())
            QFile::remove(earlier);
    } else {
        DeleteShortcut(program, folder);
    }
}

QString SettingsKeeper::EarlierStartupEntry(const ProgramIdentity& identity) const {
    const QString earlier = QDir(GetSpecialFolderPath(SpecialFolder::Startup))
                                .filePath(identity.CtiCOPYRIGHT + u' ' + identity.CtiPROGRAM +
                                          QStringLiteral(".desktop"));
    return GetShortcutTarget(earlier).compare(QCoreApplication::applicationFilePath(),
                                              Qt::CaseInsensitive) == 0
               ? earlier
               : QString();
}

void SettingsKeeper::RenameEarlierStartupEntry(const ProgramIdentity& identity) {
    if (!EarlierStartupEntry(identity).isEmpty())
        ApplyStartupEntry(true, identity);
}

bool SettingsKeeper::WriteCallFile(const QString& caller, QString* error) {
    // The file other programs wait for comes first; its sync and the count's store follow on
    // the saver, in this order.
    QString why, oldCopy;
    const QString path = dm_.rSAVEFILE;
    const bool written =
        ::WriteCallFile(path, caller, dm_.IncCallCNT(), &why, &oldCopy, &writes_.NextCallFile());
    eventModeDue_ = true;
    if (written)
        writes_.CallFileWritten(path, oldCopy);
    PrepareCallFile();
    CallSettingsChanged();
    if (!written) {
        qCWarning(lcCall).noquote() << "call file" << path << "not written:" << why;
        if (error)
            *error = why;
    }
    return written;
}

void SettingsKeeper::CallLogChanged(const CallLog& log, const QString& path) {
    writes_.LogChanged(log, path);
}

bool SettingsKeeper::CallLogged(const CallLog& log, qsizetype dropped, const QString& path,
                                QString* error) {
    return writes_.LogAppended(log, dropped, path, error);
}

void SettingsKeeper::CallLogLoaded(const CallLog& log, const QString& path) {
    writes_.LogLoaded(log, path);
}

void SettingsKeeper::PrepareCallFile() {
    writes_.PrepareCallFile(dm_.rSAVEFILE, dm_.rEVENTMODE == 0);
}

bool SettingsKeeper::SaveSettingsOrSay() {
    if (SaveSettings())
        return true;
    notices_.Say({.severity = Notice::Severity::Status,
                  .text = QStringLiteral("設定を保存できませんでした"),
                  .logLine = QStringLiteral("settings could not be saved completely"),
                  .category = &lcMain});
    return false;
}

bool SettingsKeeper::SaveSettings() {
    Settle(); // what calls wrote goes first, every field over it
    eventModeDue_ = false;
    return dm_.RegSave();
}

void SettingsKeeper::CallSettingsChanged() {
    if (std::exchange(callSettingsQueued_, true))
        return;
    QMetaObject::invokeMethod(this, &SettingsKeeper::PostCallSettings, Qt::QueuedConnection);
}

void SettingsKeeper::PostCallSettings() {
    if (!std::exchange(callSettingsQueued_, false))
        return;
    QList<RegValue> values = {{QStringLiteral("CallCNT"), dm_.rCallCNT}};
    if (eventModeDue_)
        values = dm_.CallValues();
    values.append({QStringLiteral("Zenkai"), offers_.Text()});
    writes_.SettingsChanged(values);
}

void SettingsKeeper::Settle() {
    PostCallSettings();
    saver_.Drain();
}
