#pragma once

#include "monitor/app/callbroker.h"
#include "monitor/app/callmailer.h"
#include "monitor/app/callpipeline.h"
#include "monitor/app/missedcalls.h"
#include "monitor/app/notices.h"
#include "monitor/app/registrationkeeper.h"
#include "monitor/app/routernotices.h"
#include "monitor/app/settingskeeper.h"
#include "monitor/app/siplog.h"
#include "monitor/app/sipsource.h"
#include "monitor/app/traystate.h"
#include "monitor/calls/relaylink.h"
#include "monitor/calls/syslogsource.h"
#include "monitor/store/versioninfo.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <functional>

// The running RingWatch: the root that owns one object per job and keeps the start and end
// order. Windows read its parts (never change them) and send it commands; a run without
// windows uses it alone.
class RingWatchController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ IsConnected NOTIFY connectionChanged)
    Q_PROPERTY(bool callLogEnabled READ CallLogEnabled WRITE SetCallLogEnabled)
public:
    // What the program fixes and tests choose otherwise: ports (0: the system chooses), the
    // relay kept on loopback, the router watch's echo, shorter clocks. Read at Start (the mails'
    // grace period at the end).
    struct Options {
        struct Ports {
            quint16 sipListen = SipClient::kListenPort;
            quint16 sipRouter = SipClient::kRouterPort;
            quint16 syslog = kSyslogPort;
            quint16 relay = kRelayPort;
            QHostAddress relayAddress = QHostAddress(QHostAddress::Broadcast);
        } ports;
        SipRegistration::Timing sipTiming;
        // The router watch: its clock, its echo request (on a worker thread, so it may block)
        // and whether an ICMP socket can be had (else it asks the router by SIP OPTIONS).
        RouterWatch::Options watch;
        // How often the registrar is asked whether it still holds the registration.
        RegistrationCheck::Options check;
        int networkSettleMs = 1000;
        int callIconMs = kBalloonTimeoutMs;
        // Where the SIP log is written (debug or log mode), and when it is turned over.
        QString sipLogPath;
        SipLog::Options sipLog;
        // At the end, how long call e-mails still on their way may take.
        int mailGraceMs = 10000;
        // The broker's pauses and ages; how long a burst of missed calls is waited for.
        CallBroker::Options broker;
        int missedQuietMs = 1000;
        // How long a registration lost is waited for before the user is told.
        int routerLostMs = 60000;
    };
    Options options;

    explicit RingWatchController(QObject* parent = nullptr);
    // Ends as Quit does (the saves), unless that happened already.
    ~RingWatchController() override;

    // Start-up with the program's arguments (the program name first): settings, identity,
    // listeners, flags, adapters, call log, address book, automatic log-in, router watch.
    void Start(const QStringList& arguments);
    // Another source of calls, beside the router's SIP offers, syslog and the relay.
    void AddSource(CallSource& source) { calls_.AddSource(source); }

    const TDM& Settings() const { return settings_.Settings(); }
    // Nothing was stored before this start, and no router password is known yet: the settings
    // window is where to begin.
    bool NeedsSetUp() const {
        return settings_.FirstStart() && Settings().rPASSWD.isEmpty() && !HasSiblingApp();
    }
    const ProgramIdentity& Identity() const { return identity_; }
    bool IsConnected() const { return registration_.IsConnected(); }
    bool HasSiblingApp() const { return Settings().rRegExeNo >= 0; }
    bool DebugMode() const { return Settings().rDEBUG; }
    bool CallLogEnabled() const { return calls_.CallLogEnabled(); }
    // The last listener that could not start, said plainly; empty when all run.
    QString ListenerProblem() const { return listenerProblem_; }
    const Notices& Notes() const { return notices_; }
    const RegistrationKeeper& Registration() const { return registration_; }
    const CallPipeline& Calls() const { return calls_; }
    const TrayState& Tray() const { return tray_; }
    const SipLog& TrafficLog() const { return sipLog_; }
    const CallMailer& Mailer() const { return mailer_; }
    const SyslogSource& Syslog() const { return syslog_; }
    const RelayLink& Relay() const { return relay_; }
    const CallBroker& Broker() const { return broker_; }

    void LogIn() { registration_.LogIn(); }
    void LogIn(const SipAccount& account) { registration_.LogIn(account); }
    void LogOut() { registration_.LogOut(); }
    void RetryNow() { registration_.RetryNow(); }
    bool IsTrying() const { return registration_.IsTrying(); }
    // Stores the settings window's values, reads the address book again, and logs in when not
    // logged in.
    void Store(const StoredSettings& values);
    // Deletes the stored settings; Home Assistant forgets the device.
    void Discard();
    void SetEventMode(int index) { settings_.SetEventMode(index); }
    void StoreCallFile(const QString& path) { settings_.StoreCallFile(path); }
    void StoreCallProgram(const QString& path) { settings_.StoreCallProgram(path); }
    void StoreMailSettings(const MailSettings& mail,
                           const std::optional<QString>& templateText = std::nullopt) {
        settings_.StoreMailSettings(mail, templateText);
    }
    void SendTestMail() { mailer_.SendTest(); }
    // Stores the broker's settings and connects with them.
    void StoreBrokerSettings(const BrokerSettings& broker);
    void SetCallLogEnabled(bool enabled) { calls_.SetCallLogEnabled(enabled); }
    void EditCallLog(const QStringList& lines) { calls_.EditCallLog(lines); }
    void DeleteFromCallLog(const QList<int>& lines) { calls_.DeleteFromCallLog(lines); }
    bool AddCaller(const QString& number, const QString& name, QString* error) {
        return calls_.AddCaller(number, name, error);
    }
    void ApplyStartupEntry(bool on) { settings_.ApplyStartupEntry(on, identity_); }
    void RenameEarlierStartupEntry() { settings_.RenameEarlierStartupEntry(identity_); }
    // Waits until what calls changed is on disk (calls never wait for it).
    void SettleFiles() { settings_.Settle(); }
    // The last call's balloon again (a click on the tray).
    void ShowBalloonAgain() { tray_.ShowBalloonAgain(); }
    // Writes the call file for the last call (every click on the balloon); false (and why)
    // when it cannot be written.
    bool WriteBalloonCallFile(QString* error = nullptr);
    // Ends the program: the saves of a normal end, call e-mails still on their way let finish
    // (for options.mailGraceMs at the most), then finished().
    void Quit();

signals:
    void connectionChanged(bool connected);
    // The program has ended its work (Quit): the event loop may stop.
    void finished();

private:
    void OnConnectionState(bool connected);
    void StartBroker();
    void ReportListenerFailure(const QString& what, const QString& error);
    // The saves of a normal end (call log, SIP log); once.
    void Finish();

    Notices notices_;
    SettingsKeeper settings_;
    ProgramIdentity identity_;
    RegistrationKeeper registration_;
    CallMailer mailer_;
    CallPipeline calls_;
    TrayState tray_;
    SipLog sipLog_;
    SipSource sipSource_;
    SyslogSource syslog_;
    RelayLink relay_;
    CallBroker broker_;
    MissedCallSummary missed_;
    RouterNotices routerNotices_;
    QString listenerProblem_;
    bool started_ = false;
    bool finished_ = false;
    bool quitting_ = false;
};
