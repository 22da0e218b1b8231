#pragma once

#include "common/callwire.h"
#include "common/filesaver.h"
#include "common/filestamp.h"
#include "common/worker.h"
#include "monitor/app/callwrites.h"
#include "monitor/app/storedoffer.h"
#include "monitor/calls/addresslist.h"
#include "monitor/calls/callhistory.h"
#include "monitor/calls/calllisteners.h"
#include "monitor/platform/addresswatch.h"
#include "monitor/platform/changewatch.h"
#include "monitor/platform/netenv.h"
#include "monitor/sip/sipclient.h"
#include "monitor/store/settings.h"
#include "monitor/store/versioninfo.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

// The balloon of the last call, as the tray would show it; kept here so that a click on the
// tray shows it again, and so that a run without any tray has it too.
struct CallBalloonState {
    QString title;
    QString text;
    int icon = 0; // 1: information, as the tray's message icons count
    int timeoutMs = 0;
    QString toolTip; // the caller's number, as the tray shows it
};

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

// The running RingWatch: the one owner of its state. It holds the settings (TDM), the SIP
// client, the syslog and relay listeners, the router watch, the call handler with the call
// log, the balloon and the actions. Windows show its state and send it commands; a run
// without windows uses it alone. Slow work (the e-mail, the echo request) runs on workers.
class RingWatchController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ IsConnected NOTIFY connectionChanged)
    Q_PROPERTY(int trayImage READ TrayImage NOTIFY trayImageChanged)
    Q_PROPERTY(bool callLogEnabled READ CallLogEnabled WRITE SetCallLogEnabled)
public:
    // Tray images.
    enum Image { kOffline = 0, kOnline = 1, kCallOffline = 2, kCallOnline = 3 };
    static constexpr int kBalloonInformation = 1;
    static constexpr int kRouterWatchMs = 30000;

    // The ports are fixed in use; tests choose others (0: the system chooses) and keep the relay
    // on loopback.
    struct Ports {
        quint16 sipListen = SipClient::kListenPort;
        quint16 sipRouter = SipClient::kRouterPort;
        quint16 syslog = kSyslogPort;
        quint16 relay = kRelayPort;
        QHostAddress relayAddress = QHostAddress(QHostAddress::Broadcast);
    };

    explicit RingWatchController(QObject* parent = nullptr);
    // Ends as Quit does (the saves), unless that happened already.
    ~RingWatchController() override;

    Ports ports;
    // The router watch's echo request; runs on a worker thread, so it may block. Where no ICMP
    // socket can be had (icmpAvailable), the watch asks the router by SIP OPTIONS instead.
    std::function<bool(const QString& address)> echo;
    std::function<bool()> icmpAvailable;
    // Where the SIP log is saved at the end (debug or log mode).
    QString sipLogPath;
    // At the end, how long call e-mails still on their way may take before they are given up.
    int mailGraceMs = 10000;

    // Start-up with the program's arguments (the program name first): settings, identity,
    // listeners, flags, adapters, call log, address book, automatic log-in, router watch.
    void Start(const QStringList& arguments);

    // ---- state ----
    const TDM& Settings() const { return dm_; }
    const ProgramIdentity& Identity() const { return identity_; }
    bool IsConnected() const { return sip_.IsConnected(); }
    bool HasSiblingApp() const { return dm_.rRegExeNo >= 0; }
    bool DebugMode() const { return dm_.rDEBUG; }
    int TrayImage() const { return trayImage_; }
    const CallBalloonState& Balloon() const { return balloon_; }
    bool CallLogEnabled() const { return callLogEnabled_; }
    const CallLog& History() const { return history_; }
    const QStringList& SipLog() const { return sipLog_; }
    const AdapterList& Adapters() const { return adapters_; }
    QString ClientAddress() const { return sClientIP_; }
    // The last listener that could not start, said plainly; empty when all run.
    QString ListenerProblem() const { return listenerProblem_; }
    const TAddressBook& AddressBook() const { return OList; }
    QString GetUserName(const QString& no) const { return names_.Find(no); }
    // The account of the stored settings, with the chosen adapter's address.
    SipAccount StoredAccount() const;
    // What the log-in is doing, as the status bar says it ("接続中 192.168.1.1 内線3").
    QString StateText() const { return stateText_; }
    // The tray's tooltip: the state, and the last call.
    QString ToolTip() const;
    // E-mails handed to the worker and not finished yet.
    int PendingMails() const { return mailWorker_.Pending(); }

    SipClient& Sip() { return sip_; }
    CallListeners& Listeners() { return listeners_; }
    AddressWatch& Network() { return network_; }
    QTimer& Timer1() { return timer1_; }
    QTimer& Timer3() { return timer3_; }

    // ---- commands ----
    // Log-in with the stored settings, or with the account the window's boxes hold. tellUser:
    // the user asked for it, so a first failure to listen or send is told (problem).
    void LogIn();
    void LogIn(const SipAccount& account, bool tellUser = true);
    void LogOut();
    // Stores the settings window's values; logs in when not logged in.
    void Store(const StoredSettings& values);
    // Deletes the stored settings; the values in memory stay.
    void Discard();
    // The action on a call and its target; the file and program are stored at once.
    void SetEventMode(int index);
    void StoreCallFile(const QString& path);
    void StoreCallProgram(const QString& path);
    // The e-mail settings; the message template too when given.
    void StoreMailSettings(const MailSettings& mail,
                           const std::optional<QString>& templateText = std::nullopt);
    // A test mail with sample numbers; its result comes back as a message.
    void SendTestMail();
    // Whether calls are logged (the window's check box decides while it runs).
    void SetCallLogEnabled(bool enabled);
    // The call log as edited by hand (debug window).
    void EditCallLog(const QStringList& lines);
    // Creates or removes the start-up entry.
    void ApplyStartupEntry(bool on);
    void RefreshAdapterList();
    void LoadAddressList();
    // Waits until what calls changed (call log, call count, duplicate memory, the call file's
    // sync) is on disk. Calls never wait for it; the end and the settings' saves do.
    void SettleFiles();
    // Shows the last call's balloon again (a click on the tray).
    void ShowBalloonAgain();
    // Writes the call file (action 0, and every click on the balloon). False (and why) when it
    // cannot be written.
    bool WriteBalloonCallFile(QString* error = nullptr);
    // Ends the program: the saves of a normal end, call e-mails still on their way let finish
    // (for mailGraceMs at the most), then finished().
    void Quit();

    // ---- handlers ----
    // Every call ends here: name, balloon, icon, call log and the chosen action. False when a
    // step failed and ended the handling (the call is then not relayed).
    bool IncomingCall(const QString& getNo, const QString& myNo);
    bool AppendHistory(const QString& getNo);
    // Reads history.txt into the call log (said on standard error when it cannot be read).
    void LoadCallLog();
    void SYSLOG_UDPSVUDPRead(const QString& text);
    void CTI_UDPSVUDPRead(const QString& text);
    // Broadcasts a handled call to the instances that are not logged in (only while logged in).
    void RelayStep(const QString& text);
    void Timer1Timer();
    // The renewal: the adapters looked at again, a log-in of the program's own.
    void Timer2Timer();
    void Timer3Timer();
    // The network changed: a log-in being retried is tried now, and a registration whose
    // address went away is renewed from the new one.
    void NetworkChanged();

    // Where the SIP log goes by default: beside the program, else in the working directory.
    static QString DefaultSipLogPath();

signals:
    void connectionChanged(bool connected);
    void trayImageChanged(int image);
    // A call: the balloon state is the new call's.
    void callArrived();
    // The balloon should be shown now.
    void balloonShown();
    // A call was logged; the oldest line went first when the log was full.
    void callLogged(const QString& line, bool oldestDropped);
    // The call log was loaded or replaced as a whole.
    void callLogReset();
    // Debug or log mode: one SIP message sent or received.
    void sipLogAppended(const QString& text);
    // A plain message for the user (an information box on the desktop).
    void message(const QString& text);
    // A failure the user should know of and may act on (a warning box on the desktop): refused
    // credentials, a call e-mail that was not sent.
    void warning(const QString& text);
    // An error the system reported (an error box on the desktop).
    void problem(const QString& text);
    // The settings window should be shown (a refused log-in).
    void windowRequested();
    void adaptersChanged();
    // A line for the status bar.
    void statusChanged(const QString& text);
    // What the log-in is doing changed (StateText), for the status bar.
    void stateChanged(const QString& text);
    // The tray's tooltip changed (the state, or a call).
    void toolTipChanged(const QString& text);
    // The program has ended its work (Quit): the event loop may stop.
    void finished();

private:
    void OnConnectionState(bool connected);
    // Timer2Timer's steps; loud when the user stored the settings.
    void Renew(bool tellUser);
    void OnPhase(SipClient::Phase phase, int detail);
    void OnWatchAnswer(bool alive);
    // The account of the last log-in, from the address chosen now.
    SipAccount CurrentAccount() const;
    void OnCallOffered(const QString& getNo, const QString& myNo);
    void AppendSipLog(const QString& text, bool sent);
    void SetTrayIcon(int index);
    void SendCallMail(const QString& getNo, const QString& myNo,
                      const std::function<void(bool)>& done);
    void ReportListenerFailure(const QString& what, const QString& error);
    // The saves of a normal end (call log, SIP log); once.
    void Finish();
    // The settings window's and dialogs' saves: every field, after what calls changed.
    bool SaveSettings();
    // What a call changed in the settings (count, action, memory of offers), to be stored.
    void StoreCallSettings();
    void PostCallSettings();
    // A call log that cannot be written is said, and the calls stay in memory.
    void SaveCallLog();
    // address.lst read again when it changed since it was read.
    void ReloadChangedAddressList();
    // Has the saver make the next call file's replacement ready, in the call-file action.
    void PrepareCallFile();
    // The call count at start: the stored one, or the call file's when that is ahead.
    void ContinueCallCount();
    // After Quit: finished() once no e-mail is on its way, or the grace time ran out.
    void FinishWhenMailsAreOut();

    TDM dm_;
    ProgramIdentity identity_;
    StoredOfferMemory offers_;
    SipClient sip_;
    CallListeners listeners_;
    TAddressBook OList;
    TNameIndex names_; // of OList
    CallLog history_;
    bool callLogEnabled_ = false;
    QStringList sipLog_;
    AdapterList adapters_;
    QString sClientIP_;
    SipAccount account_; // of the last log-in; renewals and the router watch use it
    CallBalloonState balloon_;
    bool optionNumberSaid_ = false; // a number like "--version" kept from the program, said once
    int trayImage_ = kOffline;
    QTimer timer1_;
    QTimer timer3_;
    bool echoPending_ = false;
    std::optional<bool> watchByEcho_; // decided at the first watch tick
    AddressWatch network_;
    SipClient::Phase phase_ = SipClient::Phase::Idle;
    QString stateText_ = QStringLiteral("未接続");
    QString lastCall_; // for the tooltip: "HH:mm number (name)"
    QString listenerProblem_;
    SerialWorker mailWorker_{QStringLiteral("call e-mail")};
    SerialWorker echoWorker_{QStringLiteral("router watch")};
    QStringList mailsOnTheirWay_; // the caller's number of each, in the order sent
    QTimer mailGrace_;
    bool quitting_ = false;
    bool ended_ = false; // finished() was emitted
    bool started_ = false;
    bool finished_ = false;
    FileStamp bookStamp_;             // of address.lst as read into OList
    ChangeWatch bookWatch_;           // whether address.lst may have changed since
    bool eventModeDue_ = false;       // a counted call stores the chosen action too
    bool callSettingsQueued_ = false; // PostCallSettings is on its way
    // Last, and the saver after what its jobs use: going first, it writes what is left (also a
    // call that came after Quit) before the rest goes.
    CallWrites writes_{saver_};
    FileSaver saver_;
};
