#pragma once

#include "common/filesaver.h"
#include "monitor/app/callwrites.h"
#include "monitor/app/storedoffer.h"
#include "monitor/store/settings.h"

#include <QObject>
#include <QStringList>
#include <optional>

class Notices;
struct ProgramIdentity;

// What the settings window stores ("設定記憶").
struct StoredSettings {
    QString domain, extension, userId, password;
    bool startUp = false, autoConnect = false, historyFile = false;
    QString adapterMac;   // of the chosen adapter
    QString localAddress; // the chosen adapter's address
    int eventMode = 0;
};

// The connection part of the e-mail settings ("メール情報").
struct MailSettings {
    QString email, server, port;
    bool auth = true;
    QString account, password;
};

// The settings while the program runs (TDM, loaded once and the truth afterwards), the
// commands that store them, and the order in which what calls change reaches the disk: the
// call file at once, then on the saver its sync, the next call file made ready, the call log,
// and the settings (count, the action chosen meanwhile, the memory of offers). A save of the
// settings window waits for what calls wrote, so that every field goes over it.
class SettingsKeeper : public QObject {
    Q_OBJECT
public:
    explicit SettingsKeeper(Notices& notices, QObject* parent = nullptr);
    // Waits for what is still to be written.
    ~SettingsKeeper() override;

    // Start-up: what a dead instance left cleared, the settings read (a first start remembers
    // the given adapter), the call count continued from the call file, the memory of offers,
    // the command line (the program name first).
    void Start(const QStringList& arguments, const QString& firstAdapterMac);

    const TDM& Settings() const { return dm_; }
    // No settings were stored before this start.
    bool FirstStart() const { return firstStart_; }
    // The caller of the call file when the last run ended before that call was over (its count
    // was written, not yet stored): the one call a kill may have kept from the call log.
    const std::optional<QString>& UnsettledCaller() const { return unsettledCaller_; }
    // The memory of call offers the SIP client keeps in the settings ("Zenkai").
    OfferMemory& Offers() { return offers_; }

    // The settings window's values; false when they could not all be stored (said).
    bool Store(const StoredSettings& values);
    // Deletes the stored settings; the values in memory stay.
    void Discard();
    // The action on a call and its target; the file and program are stored at once.
    void SetEventMode(int index);
    void StoreCallFile(const QString& path);
    void StoreCallProgram(const QString& path);
    // The e-mail settings; the message template too when given.
    void StoreMailSettings(const MailSettings& mail,
                           const std::optional<QString>& templateText = std::nullopt);
    // The broker's settings ([MQTT]); false when they could not all be stored (said).
    bool StoreBrokerSettings(const BrokerSettings& broker);
    // Creates or removes the start-up entry, which starts the program in the data folder.
    void ApplyStartupEntry(bool on, const ProgramIdentity& identity);
    // A start-up entry under the name earlier releases gave it ("2026 BRINDLEAF RingWatch",
    // without an icon) is made again under the menu's name, with its icon.
    void RenameEarlierStartupEntry(const ProgramIdentity& identity);

    // A call: the call file written now (counted; its sync and the count follow on the saver);
    // false (and why) when it cannot be written.
    bool WriteCallFile(const QString& caller, QString* error);
    // The call log as it is now, to be written to path after what calls wrote before.
    void CallLogChanged(const CallLog& log, const QString& path);
    // A call logged: its line in the file at path at once, synced after what calls wrote
    // before; false (and why) when it could not be written.
    bool CallLogged(const CallLog& log, qsizetype dropped, const QString& path, QString* error);
    // The call log as read from path at start or when logging was switched on.
    void CallLogLoaded(const CallLog& log, const QString& path);
    // Waits until what calls changed is on disk. Calls never wait for it; the end and the
    // settings' saves do.
    void Settle();

private:
    // The entry of the earlier name when it starts this program; empty otherwise.
    QString EarlierStartupEntry(const ProgramIdentity& identity) const;
    bool SaveSettings();
    // Saves; a save that fails is said.
    bool SaveSettingsOrSay();
    // What a call changed in the settings, stored once the handling of the call is over: its
    // count and the memory of its offer, which come at two moments of it, go in one write.
    void CallSettingsChanged();
    void PostCallSettings();
    // Has the saver make the next call file ready, in the call-file action.
    void PrepareCallFile();
    // The call count at start: the stored one, or the call file's when that is ahead.
    void ContinueCallCount();

    Notices& notices_;
    TDM dm_;
    StoredOfferMemory offers_;
    bool eventModeDue_ = false;       // a counted call stores the chosen action too
    bool callSettingsQueued_ = false; // PostCallSettings is on its way
    std::optional<QString> unsettledCaller_;
    bool firstStart_ = false;
    // The saver last, after what its jobs use: going first, it writes what is left (also a
    // call that came after the end began) before the rest goes.
    CallWrites writes_{saver_};
    FileSaver saver_;
};
