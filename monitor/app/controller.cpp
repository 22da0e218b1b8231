#include "monitor/app/controller.h"

#include "common/datafolder.h"
#include "common/logging.h"
#include "monitor/platform/netenv.h"

#include <QDir>

RingWatchController::RingWatchController(QObject* parent)
    : QObject(parent), settings_(notices_),
      registration_(settings_.Settings(), settings_.Offers(), notices_),
      // The mailer asks the pipeline (made after it) for names only once calls come.
      mailer_(settings_.Settings(), identity_, notices_,
              [this](const QString& no) { return calls_.GetUserName(no); }),
      calls_(settings_, mailer_), sipSource_(registration_.Sip().Offers()), broker_(notices_),
      missed_(notices_), routerNotices_(registration_, notices_) {
    options.sipLogPath = SipLog::DefaultPath();

    // Every source and sink of calls, registered here once.
    calls_.AddSource(sipSource_);
    calls_.AddSource(syslog_);
    calls_.AddSource(relay_);
    calls_.AddSource(broker_);
    calls_.AddSink(relay_);
    calls_.AddSink(broker_);

    connect(&registration_, &RegistrationKeeper::connectionChanged, this,
            &RingWatchController::OnConnectionState);
    connect(&registration_, &RegistrationKeeper::stateChanged, &tray_, &TrayState::SetRegistration);
    connect(&calls_, &CallPipeline::callHandled, &tray_, &TrayState::ShowCall);
    connect(&calls_, &CallPipeline::callMissed, &missed_, &MissedCallSummary::Add);
    connect(&registration_, &RegistrationKeeper::stateChanged, &broker_,
            &CallBroker::SetRegistration);
    connect(&broker_, &CallBroker::stateTextChanged, &tray_, &TrayState::SetBrokerState);
    connect(&registration_.Sip().Transport(), &SipTransport::traffic, &sipLog_, &SipLog::Append);
    connect(&relay_, &RelayLink::broadcastFailed, this, [this](const QString& error) {
        notices_.Say({.severity = Notice::Severity::Status,
                      .text = QStringLiteral("中継できません: ") + error,
                      .logLine = QStringLiteral("relay broadcast failed: ") + error,
                      .category = &lcCall});
    });
    connect(&mailer_, &CallMailer::allOut, this, &RingWatchController::finished);
}

RingWatchController::~RingWatchController() {
    Finish();
    settings_.Settle(); // also what a call that came after Quit left
}

void RingWatchController::Start(const QStringList& arguments) {
    if (std::exchange(started_, true))
        return;
    // Started by a launcher: the user's data folder holds the files, whichever launcher it was.
    if (DataFolderRequested(arguments)) {
        QString error;
        if (EnterDataFolder(&error))
            options.sipLogPath = QDir::current().absoluteFilePath(QStringLiteral("RingWatch.log"));
        else
            qCWarning(lcMain).noquote() << "the data folder cannot be used:" << error;
    }
    qCInfo(lcMain).noquote() << "files in" << QDir::currentPath();
    // A first start remembers the first local address's adapter.
    settings_.Start(arguments, ListAdapters(QString()).macs.value(0));
    identity_ = ProgramIdentity::Read();
    if (Settings().rPASSWD.isEmpty() && !HasSiblingApp())
        qCInfo(lcMain).noquote() << "no router password is stored yet: set Domain, Naisen, UserId "
                                    "and Password in the settings window, or in"
                                 << SettingsFilePath();
    sipLog_.options = options.sipLog;
    sipLog_.Start(options.sipLogPath, Settings().rDEBUG || Settings().rLOGMODE);
    tray_.SetShowsBalloons(!HasSiblingApp());
    tray_.callIconMs = options.callIconMs;

    // Syslog from start-up to exit; a port that cannot be had leaves the program running.
    QString error;
    if (!syslog_.Start(options.ports.syslog, &error))
        ReportListenerFailure(QStringLiteral("syslog (UDP %1)").arg(options.ports.syslog), error);
    relay_.SetPort(options.ports.relay, options.ports.relayAddress);
    registration_.Start({.listenPort = options.ports.sipListen,
                         .routerPort = options.ports.sipRouter,
                         .timing = options.sipTiming,
                         .watch = options.watch,
                         .check = options.check,
                         .networkSettleMs = options.networkSettleMs},
                        identity_.CtiAGENT);
    calls_.Start();
    missed_.SetQuietMs(options.missedQuietMs);
    routerNotices_.lostAfterMs = options.routerLostMs;
    StartBroker();
    registration_.StartWatching();
    if (HasSiblingApp() || Settings().rAUTOCNNECT)
        registration_.LogIn();
}

void RingWatchController::OnConnectionState(bool connected) {
    QString error;
    if (!relay_.SetLoggedIn(connected, &error))
        ReportListenerFailure(QStringLiteral("relay (UDP %1)").arg(options.ports.relay), error);
    tray_.SetConnected(connected);
    routerNotices_.ConnectionChanged(connected);
    emit connectionChanged(connected);
}

void RingWatchController::Store(const StoredSettings& values) {
    // Stored first, because LoadAddressList asks the settings whether there is a sibling
    // application.
    settings_.Store(values);
    calls_.LoadAddressList();
    registration_.SettingsStored(values.localAddress);
}

void RingWatchController::StartBroker() {
    broker_.options = options.broker;
    broker_.Start(Settings().rMQTT, Settings().rDOMAIN, Settings().rNAISEM, identity_.CtiVERSION);
}

void RingWatchController::StoreBrokerSettings(const BrokerSettings& broker) {
    settings_.StoreBrokerSettings(broker);
    // Before Start the values are only stored, and Start connects with them; after Finish the
    // broker has been stopped and stays so.
    if (started_ && !finished_)
        StartBroker();
}

void RingWatchController::Discard() {
    broker_.RemoveDiscovery();
    settings_.Discard();
}

void RingWatchController::ReportListenerFailure(const QString& what, const QString& error) {
    const QString text = QStringLiteral("受信できません: %1: %2").arg(what, error);
    // Compares the whole text with the last one said: the same port failing five times with the
    // same error gives one notice, another error or another listener a new one.
    if (text == listenerProblem_)
        return; // said already (the relay port is asked for again at every attempt)
    listenerProblem_ = text;
    notices_.Say(
        {.severity = Notice::Severity::Status,
         .text = text,
         .logLine = QStringLiteral("cannot listen for %1: %2 - RingWatch goes on without it")
                        .arg(what, error),
         .category = &lcMain});
}

bool RingWatchController::WriteBalloonCallFile(QString* error) {
    if (!tray_.HasCall()) { // never a call file without a call
        if (error)
            *error = QStringLiteral("まだ着信がありません");
        return false;
    }
    return calls_.WriteCallFile(tray_.Balloon().title, error);
}

void RingWatchController::Quit() {
    if (std::exchange(quitting_, true))
        return;
    // The saves come before the wait for mails, so they are done even if the program is ended
    // during the grace period. If no mail is on its way, finished is emitted before Quit returns.
    Finish();
    mailer_.graceMs = options.mailGraceMs;
    mailer_.FinishWithin();
}

void RingWatchController::Finish() {
    if (finished_ || !started_)
        return;
    finished_ = true;
    registration_.Stop();
    calls_.Finish();
    broker_.Stop();
    settings_.Settle();
    sipLog_.Finish();
}
