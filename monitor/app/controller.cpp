#include "monitor/app/controller.h"

#include "common/datafolder.h"
#include "common/textfile.h"
#include "common/timers.h"
#include "monitor/calls/addressbook.h"
#include "monitor/calls/callactions.h"
#include "monitor/calls/calllines.h"
#include "monitor/calls/callmail.h"
#include "monitor/calls/incomingcall.h"
#include "monitor/calls/smtpsender.h"
#include "monitor/platform/ping.h"
#include "monitor/platform/startupentry.h"
#include "monitor/store/regstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QLoggingCategory>
#include <utility>

Q_LOGGING_CATEGORY(lcMain, "ringwatch.main")
Q_LOGGING_CATEGORY(lcCall, "ringwatch.call")

namespace {
const QString kAddressFile = QStringLiteral("address.lst");
const QString kHistoryFile = QStringLiteral("history.txt");
} // namespace

RingWatchController::RingWatchController(QObject* parent)
    : QObject(parent), echo([](const QString& address) { return PingHost(address); }),
      icmpAvailable([] { return IcmpAvailable(); }), sipLogPath(DefaultSipLogPath()),
      sip_(offers_) {
    timer1_.setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, &RingWatchController::Timer1Timer);
    timer3_.setInterval(kRouterWatchMs);
    connect(&timer3_, &QTimer::timeout, this, &RingWatchController::Timer3Timer);
    mailGrace_.setSingleShot(true);
    connect(&mailGrace_, &QTimer::timeout, this, &RingWatchController::FinishWhenMailsAreOut);

    connect(&sip_, &SipClient::connectionStateChanged, this,
            &RingWatchController::OnConnectionState);
    connect(&sip_, &SipClient::callOffered, this, &RingWatchController::OnCallOffered);
    connect(&sip_, &SipClient::traffic, this, &RingWatchController::AppendSipLog);
    connect(&sip_, &SipClient::renewalDue, this, &RingWatchController::Timer2Timer);
    connect(&sip_, &SipClient::retryDue, this, [this] {
        RefreshAdapterList(); // the network may have come up meanwhile
        sip_.Retry(CurrentAccount());
    });
    connect(&sip_, &SipClient::phaseChanged, this, &RingWatchController::OnPhase);
    connect(&sip_, &SipClient::probeAnswered, this, &RingWatchController::OnWatchAnswer);
    connect(&network_, &AddressWatch::changed, this, &RingWatchController::NetworkChanged);
    connect(&sip_, &SipClient::loginRefused, this, [this](const QString& text) {
        emit warning(text);
        emit windowRequested();
    });
    connect(&sip_, &SipClient::logoutRefused, this, &RingWatchController::windowRequested);
    connect(&sip_, &SipClient::failed, this, &RingWatchController::problem);
    offers_.saved = [this] { StoreCallSettings(); };
    connect(&listeners_, &CallListeners::syslogReceived, this,
            &RingWatchController::SYSLOG_UDPSVUDPRead);
    connect(&listeners_, &CallListeners::relayReceived, this,
            &RingWatchController::CTI_UDPSVUDPRead);
}

RingWatchController::~RingWatchController() {
    Finish();
    SettleFiles(); // also what a call that came after Quit left
    for (const QString& getNo : mailsOnTheirWay_)
        qCWarning(lcCall).noquote() << "call e-mail for" << getNo
                                    << "not sent: RingWatch ended before the mail server answered";
}

void RingWatchController::Start(const QStringList& arguments) {
    if (started_)
        return;
    started_ = true;
    // Started by a launcher: the user's data folder holds the files, whichever launcher it was.
    if (DataFolderRequested(arguments)) {
        QString error;
        if (EnterDataFolder(&error))
            sipLogPath = QDir::current().absoluteFilePath(QStringLiteral("RingWatch.log"));
        else
            qCWarning(lcMain).noquote() << "the data folder cannot be used:" << error;
    }
    qCInfo(lcMain).noquote() << "files in" << QDir::currentPath();
    RemoveSettingsLeftovers(); // this is the only instance: what is left there is a dead one's
    CheckSettingsFile();
    // A first start remembers the first local address's adapter.
    dm_.DataModuleCreate(ListAdapters(QString()).macs.value(0));
    ContinueCallCount();
    offers_.ReadStored();
    identity_ = ProgramIdentity::Read();

    // Syslog from start-up to exit; a port that cannot be had leaves the program running.
    QString error;
    if (!listeners_.StartSyslog(ports.syslog, &error))
        ReportListenerFailure(QStringLiteral("syslog (UDP %1)").arg(ports.syslog), error);

    sip_.SetPorts(ports.sipListen, ports.sipRouter);
    dm_.ApplyCommandLine(arguments.mid(1));
    RefreshAdapterList();
    sip_.ShowConnectionState(false);

    callLogEnabled_ = dm_.rHISFILE;
    if (callLogEnabled_)
        LoadCallLog();
    LoadAddressList();
    PrepareCallFile();

    account_ = StoredAccount();
    timer3_.start();
    QString watchError;
    if (!network_.Start(&watchError))
        qCWarning(lcMain).noquote() << "network changes are not seen:" << watchError;
    if (HasSiblingApp() || dm_.rAUTOCNNECT)
        LogIn();
}

SipAccount RingWatchController::StoredAccount() const {
    SipAccount account;
    account.server = dm_.rDOMAIN;
    account.extension = dm_.rNAISEM;
    account.userId = dm_.rUSERID;
    account.password = dm_.rPASSWD;
    account.localAddress = sClientIP_;
    account.agent = identity_.CtiAGENT;
    return account;
}

// ---- connection ----

void RingWatchController::LogIn() {
    LogIn(StoredAccount());
}

void RingWatchController::LogIn(const SipAccount& account, bool tellUser) {
    // The router address is always the stored one; the rest may be unsaved edits.
    account_ = account;
    account_.server = dm_.rDOMAIN;
    account_.agent = identity_.CtiAGENT;
    sClientIP_ = account.localAddress;
    sip_.LogIn(account_, tellUser);
}

void RingWatchController::LogOut() {
    sip_.LogOut();
}

void RingWatchController::OnConnectionState(bool connected) {
    QString error;
    if (!listeners_.SetRelayActive(!connected, ports.relay, &error))
        ReportListenerFailure(QStringLiteral("relay (UDP %1)").arg(ports.relay), error);
    SetTrayIcon(connected ? kOnline : kOffline);
    emit connectionChanged(connected);
}

SipAccount RingWatchController::CurrentAccount() const {
    SipAccount account = account_;
    account.localAddress = sClientIP_;
    return account;
}

void RingWatchController::Timer2Timer() {
    Renew(false);
}

void RingWatchController::Renew(bool tellUser) {
    RefreshAdapterList();
    sip_.Timer2().stop();
    if (tellUser) {
        LogIn(CurrentAccount(), true);
        return;
    }
    account_ = CurrentAccount();
    sClientIP_ = account_.localAddress;
    sip_.Renew(account_); // a registration that is up stays up meanwhile
}

void RingWatchController::Timer3Timer() {
    // One check at a time, off this thread: a router that does not answer costs the event loop
    // nothing.
    if (!IsConnected() || echoPending_)
        return;
    if (!watchByEcho_) {
        watchByEcho_ = icmpAvailable();
        qCInfo(lcMain).noquote() << (*watchByEcho_
                                         ? "router watch: an ICMP echo every 30 s"
                                         : "router watch: no ICMP socket here; a SIP OPTIONS "
                                           "request every 30 s instead");
    }
    echoPending_ = true;
    if (!*watchByEcho_) {
        sip_.Probe();
        return;
    }
    const QString router = dm_.rDOMAIN;
    const auto request = echo;
    echoWorker_.Run<bool>(
        [request, router](const SerialWorker::StopFlag&) {
            // A router given by name is looked up here, on the worker, before the echo.
            QHostAddress address;
            if (!address.setAddress(router))
                for (const QHostAddress& found : QHostInfo::fromName(router).addresses())
                    if (found.protocol() == QAbstractSocket::IPv4Protocol) {
                        address = found;
                        break;
                    }
            return !address.isNull() && request(address.toString());
        },
        [this](bool answered) { OnWatchAnswer(answered); });
}

void RingWatchController::OnWatchAnswer(bool alive) {
    echoPending_ = false;
    if (alive || !IsConnected())
        return;
    qCInfo(lcMain).noquote() << "router" << dm_.rDOMAIN << "does not answer; logging in again";
    LogIn(CurrentAccount(), false);
}

void RingWatchController::NetworkChanged() {
    const AdapterList before = adapters_;
    RefreshAdapterList();
    if (adapters_.addresses == before.addresses && adapters_.chosen == before.chosen)
        return; // a link blinked, the addresses are as they were
    if (sip_.Trying()) {
        qCInfo(lcMain).noquote() << "the network changed; trying now from" << sClientIP_;
        sip_.Retry(CurrentAccount()); // the next attempt, now; the pauses keep growing
    } else if (IsConnected() && sClientIP_ != before.ChosenAddress()) {
        qCInfo(lcMain).noquote() << "the network changed; logging in from" << sClientIP_;
        LogIn(CurrentAccount(), false);
    }
}

void RingWatchController::OnPhase(SipClient::Phase phase, int detail) {
    const QString router = dm_.rDOMAIN;
    QString line;
    switch (phase) {
    case SipClient::Phase::Idle:
        stateText_ = QStringLiteral("未接続");
        break;
    case SipClient::Phase::LoggingIn:
        stateText_ = QStringLiteral("接続しています %1").arg(router);
        line = QStringLiteral("logging in to %1").arg(router);
        break;
    case SipClient::Phase::LoggedIn:
        stateText_ = QStringLiteral("接続中 %1 内線%2").arg(router, sip_.Account().extension);
        break;
    case SipClient::Phase::NoAnswer:
        stateText_ = QStringLiteral("ルーターから応答なし — 再試行中（%1秒後）").arg(detail);
        line = QStringLiteral("no answer from %1, trying again in %2 s (then at growing pauses)")
                   .arg(router)
                   .arg(detail);
        break;
    case SipClient::Phase::Refused:
        stateText_ = QStringLiteral("ルーターに拒否されました（%1） — 再試行中").arg(detail);
        line = QStringLiteral("%1 refused the log-in with status %2; trying again")
                   .arg(router)
                   .arg(detail);
        break;
    case SipClient::Phase::WrongPassword:
        stateText_ = QStringLiteral("ログイン認証に失敗しました（%1）").arg(detail);
        line = QStringLiteral("%1 refused the user ID or password (status %2); not trying again "
                              "until the next log-in")
                   .arg(router)
                   .arg(detail);
        break;
    }
    // One line a change, not one a retry.
    if (phase != phase_ && !line.isEmpty())
        qCInfo(lcMain).noquote() << line;
    phase_ = phase;
    emit stateChanged(stateText_);
    emit toolTipChanged(ToolTip());
}

QString RingWatchController::ToolTip() const {
    if (lastCall_.isEmpty())
        return stateText_;
    return stateText_ + QStringLiteral("\n最後の着信 ") + lastCall_;
}

void RingWatchController::RefreshAdapterList() {
    AdapterList now = ListAdapters(dm_.rADAPTER_MAC);
    const bool changed = now.addresses != adapters_.addresses || now.macs != adapters_.macs ||
                         now.chosen != adapters_.chosen;
    adapters_ = std::move(now);
    sClientIP_ = adapters_.ChosenAddress();
    if (changed) // the window's choice (maybe unsaved) stays while the list is the same
        emit adaptersChanged();
}

// ---- settings ----

void RingWatchController::Store(const StoredSettings& v) {
    sClientIP_ = v.localAddress;
    dm_.rDOMAIN = v.domain;
    dm_.rNAISEM = v.extension;
    dm_.rUSERID = v.userId;
    dm_.rPASSWD = v.password;
    dm_.rSTARTUP = v.startUp;
    dm_.rAUTOCNNECT = v.autoConnect;
    dm_.rHISFILE = v.historyFile;
    dm_.rADAPTER_MAC = v.adapterMac;
    dm_.rEVENTMODE = v.eventMode;
    if (!SaveSettings()) {
        qCWarning(lcMain).noquote() << "settings could not be saved completely";
        emit statusChanged(QStringLiteral("設定を保存できませんでした"));
    }
    LoadAddressList();
    account_ = StoredAccount();
    if (!IsConnected())
        Renew(true);
}

void RingWatchController::Discard() {
    SettleFiles(); // a call's late write would bring the file back
    dm_.RegClear();
}

void RingWatchController::SetEventMode(int index) {
    dm_.rEVENTMODE = index;
    PrepareCallFile();
}

void RingWatchController::StoreCallFile(const QString& path) {
    dm_.rSAVEFILE = path;
    SaveSettings();
    PrepareCallFile();
}

void RingWatchController::StoreCallProgram(const QString& path) {
    dm_.rRUNPROGRAM = path;
    SaveSettings();
}

void RingWatchController::StoreMailSettings(const MailSettings& mail,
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

void RingWatchController::ApplyStartupEntry(bool on) {
    const QString program = QCoreApplication::applicationFilePath();
    const QString folder = GetSpecialFolderPath(SpecialFolder::Startup);
    // Started by the entry, RingWatch works in the user's data folder, as from the menu.
    if (on)
        CreateShortcut(program, folder, identity_.CtiCOPYRIGHT + u' ' + identity_.CtiPROGRAM,
                       {QLatin1String(kDataFolderFlag)}, DataFolder());
    else
        DeleteShortcut(program, folder);
}

void RingWatchController::LoadAddressList() {
    if (HasSiblingApp())
        return; // a sibling application keeps its own book
    // Watched before it is read: a change while it is read is seen at the next call.
    bookWatch_.Watch(kAddressFile);
    bookStamp_ = StampFile(kAddressFile);
    if (LoadAddressBook(kAddressFile, &OList)) {
        names_ = TNameIndex(OList);
        qCInfo(lcCall).noquote() << "address book:" << OList.size() << "entries from"
                                 << QFileInfo(kAddressFile).absoluteFilePath();
    } else if (QFileInfo::exists(kAddressFile))
        qCWarning(lcCall).noquote() << "address book" << QFileInfo(kAddressFile).absoluteFilePath()
                                    << "cannot be read; callers are shown by number";
}

void RingWatchController::ContinueCallCount() {
    // The call file is written before its count is stored: after a kill in between, the count
    // goes on from the file's, never giving a number again.
    TextFileContent callFile;
    bool number = false;
    const qint32 written = QFileInfo::exists(dm_.rSAVEFILE) &&
                                   ReadTextFile(dm_.rSAVEFILE, &callFile) &&
                                   callFile.lines.size() >= 2
                               ? callFile.lines.at(1).toInt(&number)
                               : 0;
    if (number && written > dm_.rCallCNT)
        dm_.rCallCNT = written;
}

void RingWatchController::ReloadChangedAddressList() {
    // PhonebookPull or an editor replaced the book: its names from this call on. The kernel's
    // notices say whether to look at the file at all, which is dearer than reading them.
    if (HasSiblingApp() || !bookWatch_.MayHaveChanged())
        return;
    if (!(StampFile(kAddressFile) == bookStamp_))
        LoadAddressList();
    else if (!bookWatch_.IsWatching())
        bookWatch_.Watch(kAddressFile); // replaced while it was read: watched as it is now
}

// ---- settings ----

bool RingWatchController::SaveSettings() {
    SettleFiles(); // what calls wrote goes first, every field over it
    eventModeDue_ = false;
    return dm_.RegSave();
}

void RingWatchController::StoreCallSettings() {
    // Once the handling of this call is over: its count and the memory of its offer, which
    // come at two moments of it, go in one write.
    if (std::exchange(callSettingsQueued_, true))
        return;
    QMetaObject::invokeMethod(this, &RingWatchController::PostCallSettings, Qt::QueuedConnection);
}

void RingWatchController::PostCallSettings() {
    if (!std::exchange(callSettingsQueued_, false))
        return;
    QList<RegValue> values = {{QStringLiteral("CallCNT"), dm_.rCallCNT}};
    if (eventModeDue_)
        values = dm_.CallValues();
    values.append({QStringLiteral("Zenkai"), offers_.Text()});
    writes_.SettingsChanged(values);
}

void RingWatchController::SaveCallLog() {
    // A log that could not be read at start is refused by CallLog::Save, and said.
    writes_.LogChanged(history_, kHistoryFile);
}

void RingWatchController::SettleFiles() {
    PostCallSettings();
    saver_.Drain();
}

// ---- calls ----

void RingWatchController::OnCallOffered(const QString& offeredNo, const QString& offeredMyNo) {
    const QString getNo = CallNumberText(offeredNo), myNo = CallNumberText(offeredMyNo);
    // Back in the SIP source: a handled call goes on to the instances that are not logged in.
    if (IncomingCall(getNo, myNo))
        RelayStep(RelayText(getNo, myNo));
}

bool RingWatchController::IncomingCall(const QString& getNo, const QString& myNo) {
    ReloadChangedAddressList();
    const QString name = GetUserName(getNo);
    // The call file is what other programs wait for: it is written before anything else, even
    // before the clock is read for the balloon's text.
    balloon_ = {CallTitle(name, getNo), QString(), kBalloonInformation, kBalloonTimeoutMs, getNo};
    const bool callFileWritten = dm_.rEVENTMODE != 0 || WriteBalloonCallFile();
    const CallBalloon call = MakeCallBalloon(name, getNo, QTime::currentTime());
    balloon_.text = call.text;
    lastCall_ = QTime::currentTime().toString(QStringLiteral("HH:mm")) + u' ' + DisplayNo(getNo) +
                (name.isEmpty() ? QString() : QStringLiteral("（%1）").arg(name));
    emit callArrived();
    emit toolTipChanged(ToolTip());
    if (!HasSiblingApp())
        emit balloonShown();
    SetTrayIcon(IsConnected() ? kCallOnline : kCallOffline);
    SetTimerInterval(timer1_, kBalloonTimeoutMs);
    EnableTimer(timer1_);
    qCInfo(lcCall).noquote() << QStringLiteral("call from %1%2 to %3: %4")
                                    .arg(getNo.isEmpty() ? QStringLiteral("(no number)") : getNo,
                                         name.isEmpty() ? QString() : " (" + name + ")",
                                         myNo.isEmpty() ? QStringLiteral("-") : myNo,
                                         QString(call.text).replace("\r\n", " "));

    // A call log that cannot be written is said (AppendHistory); the action and the relay
    // still happen: they matter more to the user than the log line.
    if (callLogEnabled_)
        AppendHistory(getNo);

    switch (dm_.rEVENTMODE) {
    case 0:
        return callFileWritten; // written first of all
    case 1:
        if (!StartCallProgram(dm_.rRUNPROGRAM, getNo)) {
            if (getNo.startsWith(u'-') && !std::exchange(optionNumberSaid_, true))
                qCWarning(lcCall, "a number starting with \"-\" is not handed to the program: "
                                  "it would be read as an option");
            qCInfo(lcCall).noquote() << "program" << dm_.rRUNPROGRAM << "not started";
        }
        break;
    case 2:
        // Sent on the e-mail worker: the next call is handled at once, whatever the server does.
        SendCallMail(DisplayNo(getNo), DisplayNo(myNo), [this](bool sent) {
            if (!sent)
                emit warning(QStringLiteral("着信連絡メールの送信に失敗しました"));
        });
        break;
    default:
        break;
    }
    return true;
}

bool RingWatchController::AppendHistory(const QString& getNo) {
    const QString line = HistoryLine(QDateTime::currentDateTime(), getNo);
    const qsizetype dropped = history_.Append(line);
    if (dropped > 1)
        emit callLogReset(); // an overlong log cut to the cap: shown anew
    else
        emit callLogged(line, dropped == 1);
    SaveCallLog();
    return !history_.Unreadable();
}

bool RingWatchController::WriteBalloonCallFile(QString* error) {
    // The file other programs wait for comes first; its sync and the count's store follow on
    // the saver, in this order.
    QString why, oldCopy;
    const QString path = dm_.rSAVEFILE;
    const bool written = WriteCallFile(path, balloon_.title, dm_.IncCallCNT(), &why, &oldCopy,
                                       &writes_.NextCallFile());
    eventModeDue_ = true;
    if (written)
        writes_.CallFileWritten(path, oldCopy);
    PrepareCallFile();
    StoreCallSettings();
    if (!written) {
        qCWarning(lcCall).noquote() << "call file" << path << "not written:" << why;
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void RingWatchController::PrepareCallFile() {
    writes_.PrepareCallFile(dm_.rSAVEFILE, dm_.rEVENTMODE == 0);
}

void RingWatchController::ShowBalloonAgain() {
    emit balloonShown();
}

void RingWatchController::Timer1Timer() {
    timer1_.stop();
    SetTrayIcon(IsConnected() ? kOnline : kOffline);
}

void RingWatchController::SetTrayIcon(int index) {
    trayImage_ = index;
    emit trayImageChanged(index);
}

void RingWatchController::SendCallMail(const QString& getNo, const QString& myNo,
                                       const std::function<void(bool)>& done) {
    CallMail mail;
    mail.program = identity_.CtiPROGRAM;
    mail.version = identity_.CtiVERSION;
    mail.copyright = identity_.CtiCOPYRIGHT;
    mail.agent = identity_.CtiAGENT;
    mail.email = dm_.rEMAIL;
    mail.templateText = dm_.rSMTPMESS;
    mail.getNo = getNo;
    mail.myNo = myNo;
    mail.name = GetUserName(getNo);
    mail.now = QDateTime::currentDateTime();

    SmtpSettings smtp;
    smtp.server = dm_.rSMTPSV;
    smtp.port = dm_.rSMTPPORT;
    smtp.auth = dm_.rSMTPAUTH;
    smtp.account = dm_.rSMTPACCOUNT;
    smtp.password = dm_.rSMTPPASSWD;
    const QStringList addresses = MailAddressList(dm_.rEMAIL);
    smtp.from = addresses.value(0);
    smtp.recipients = addresses;
    const QByteArray message = ComposeCallMail(mail);

    using Result = std::pair<bool, QString>;
    mailsOnTheirWay_.append(getNo);
    mailWorker_.Run<Result>(
        [smtp, message](const SerialWorker::StopFlag& stop) mutable {
            smtp.stop = &stop;
            QString error;
            const bool sent = SendSmtpMessage(smtp, message, &error);
            return Result(sent, error);
        },
        [this, done](const Result& result) {
            mailsOnTheirWay_.removeFirst(); // results come back in the order sent
            if (!result.first)
                qCWarning(lcCall).noquote() << "call e-mail not sent:" << result.second;
            done(result.first);
            if (quitting_)
                FinishWhenMailsAreOut();
        });
}

void RingWatchController::SendTestMail() {
    SendCallMail(QStringLiteral("00000000000"), QStringLiteral("9999999999"), [this](bool sent) {
        if (sent)
            emit message(QStringLiteral("【 OK!! 】着信連絡メールを送信しました"));
        else
            emit warning(QStringLiteral("【Error!】着信連絡メールの送信に失敗しました"));
    });
}

void RingWatchController::SetCallLogEnabled(bool enabled) {
    callLogEnabled_ = enabled;
    // Switched on while running: the file's calls first, so that logging appends to them.
    if (enabled && !history_.Loaded() && !history_.Unreadable())
        LoadCallLog();
}

void RingWatchController::LoadCallLog() {
    QString error;
    if (!history_.Load(kHistoryFile, &error))
        qCWarning(lcCall).noquote()
            << "call log" << kHistoryFile
            << "cannot be read (" + error + "); it is kept as it is, calls are logged in memory";
    emit callLogReset();
}

void RingWatchController::EditCallLog(const QStringList& lines) {
    history_.Replace(lines);
}

// ---- syslog and relay ----

void RingWatchController::SYSLOG_UDPSVUDPRead(const QString& text) {
    const std::optional<QString> getNo = SyslogCallNumber(text);
    if (!getNo)
        return;
    if (IncomingCall(*getNo, QString()))
        RelayStep(RelayText(*getNo, QString()));
}

void RingWatchController::CTI_UDPSVUDPRead(const QString& text) {
    // A relayed call is never relayed again: this listener runs only while not logged in.
    if (const auto numbers = RelayCallNumbers(text))
        IncomingCall(numbers->first, numbers->second);
}

void RingWatchController::RelayStep(const QString& text) {
    // Only a logged-in instance sends (and then its relay listener is off); an instance whose
    // relay port could not be had is still not logged in, and stays silent.
    if (!IsConnected())
        return;
    QString error;
    if (!listeners_.Broadcast(text, ports.relayAddress, ports.relay, &error)) {
        qCWarning(lcCall).noquote() << "relay broadcast failed:" << error;
        emit statusChanged(QStringLiteral("中継できません: ") + error);
    }
}

void RingWatchController::ReportListenerFailure(const QString& what, const QString& error) {
    const QString text = QStringLiteral("%1: %2").arg(what, error);
    if (QStringLiteral("受信できません: ") + text == listenerProblem_)
        return; // said already (the relay port is asked for again at every attempt)
    qCWarning(lcMain).noquote() << "cannot listen for" << text << "- RingWatch goes on without it";
    listenerProblem_ = QStringLiteral("受信できません: ") + text;
    emit statusChanged(listenerProblem_);
}

// ---- SIP log and the end ----

void RingWatchController::AppendSipLog(const QString& text, bool sent) {
    if (!dm_.rDEBUG && !dm_.rLOGMODE)
        return;
    // Each message under a line with its time and direction: → sent, ← received.
    const QString entry = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) +
                          (sent ? QStringLiteral(" →\r\n") : QStringLiteral(" ←\r\n")) + text;
    sipLog_.append(SplitTextLines(entry));
    emit sipLogAppended(entry);
}

QString RingWatchController::DefaultSipLogPath() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QFileInfo folder(program.absolutePath());
    // The headless companion writes the program's log, not one of its own.
    QString base = program.completeBaseName();
    if (base.endsWith(QLatin1String("-headless")))
        base.chop(9);
    const QString name = base + QStringLiteral(".log");
    if (folder.isWritable())
        return folder.absoluteFilePath() + u'/' + name;
    return QDir::current().absoluteFilePath(name);
}

void RingWatchController::Quit() {
    if (quitting_)
        return;
    quitting_ = true;
    Finish();
    if (!mailsOnTheirWay_.isEmpty()) {
        qCInfo(lcMain).noquote() << "waiting up to" << mailGraceMs / 1000.0 << "s for"
                                 << mailsOnTheirWay_.size() << "call e-mail(s) on their way";
        mailGrace_.start(mailGraceMs);
    }
    FinishWhenMailsAreOut();
}

void RingWatchController::FinishWhenMailsAreOut() {
    if (ended_ || (!mailsOnTheirWay_.isEmpty() && mailGrace_.isActive()))
        return;
    ended_ = true;
    mailGrace_.stop();
    emit finished(); // the owner ends the event loop; what is still on its way is given up
}

void RingWatchController::Finish() {
    if (finished_ || !started_)
        return;
    finished_ = true;
    timer3_.stop();
    sip_.Stop(); // no attempts or renewals while the end's e-mails go out
    network_.disconnect(this);
    if (callLogEnabled_ && history_.Loaded())
        SaveCallLog();
    SettleFiles();
    QString error;
    if (dm_.rDEBUG || dm_.rLOGMODE) {
        if (WriteTextFile(sipLogPath, sipLog_, TextEncoding::Utf8, &error))
            qCInfo(lcMain).noquote() << "SIP log saved to" << sipLogPath;
        else
            qCWarning(lcMain).noquote() << "SIP log not saved to" << sipLogPath << ":" << error;
    }
}
