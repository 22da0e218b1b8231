/*
 * Runs the settings window and ties the tray icon, the SIP client, the UDP listeners and the saved
 * settings together. The constructor builds only controls, menu and timers; FormCreate must
 * follow, since it creates DM, AboutBox, listeners and sip, which most handlers use. Settings
 * travel from DM into the controls through FillControls and back through Button1Click, while the
 * SIP client reads the controls directly through the host methods at the end. Connection changes
 * come back through OnConnectionState. Saving and cancelling merely hide the window; closing it
 * ends the program, and FormDestroy then writes the logs.
 */
#include "monitor/shell/mainform.h"

#include "common/shellopen.h"
#include "monitor/calls/calllines.h"
#include "monitor/calls/calllisteners.h"
#include "monitor/shell/aboutbox.h"
#include "monitor/shell/clicklabel.h"
#include "monitor/shell/netenv.h"
#include "monitor/shell/ping.h"
#include "monitor/shell/settings.h"
#include "monitor/shell/startupentry.h"
#include "monitor/shell/trayicon.h"
#include "monitor/sip/sipclient.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcMain, "ringwatch.main")

namespace {

// The smaller size cuts off the lists and logs that BuildControls places to the right and below;
// the debug size uncovers them.
constexpr QSize kNormalSize(429, 275);
constexpr QSize kDebugSize(970, 675);
constexpr int kPanel1Height = 40;
constexpr int kStatusHeight = 22;

// A relative name: the call log is read from and written to the current working folder.
const QString kHistoryFile = QStringLiteral("history.txt");
const QString kMacCaption = QStringLiteral("MACアドレス : ");

// Returns the widget it was given, with its own type, so that making, placing and storing a
// control fit in one expression.
template <typename T> T* Place(T* widget, const QRect& geometry, const QString& hint = QString()) {
    widget->setGeometry(geometry);
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    return Place(new QLabel(text, parent), geometry);
}

QPlainTextEdit* MakeMemo(QWidget* parent, const QRect& geometry) {
    auto* memo = Place(new QPlainTextEdit(parent), geometry);
    // One log entry stays on one row, however long it is; the scroll bar reaches the rest.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

void ShowBox(QMessageBox::Icon icon, const QString& text) {
    // Shown without a nested event loop, so that datagrams keep their order meanwhile.
    auto* box = new QMessageBox(icon, QApplication::applicationName(), text, QMessageBox::Ok);
    // The box has no parent and nobody keeps a pointer to it, so it must delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace

// Nothing here may touch DM, AboutBox or sip, which do not exist until FormCreate.
TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    dialogs.message = [](const QString& text) { ShowBox(QMessageBox::Information, text); };
    dialogs.error = [](const QString& text) { ShowBox(QMessageBox::Critical, text); };
    // No is the default button, so that a stray Enter does not confirm. Unlike ShowBox, this waits
    // for the answer, because the caller has to act on it.
    dialogs.confirm = [](const QString& text) {
        return QMessageBox::question(nullptr, QApplication::applicationName(), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.chooseSaveFile = [this](const QString& folder) {
        return QFileDialog::getSaveFileName(this, QString(), folder);
    };
    dialogs.chooseProgram = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(
            this, QString(), folder,
            QStringLiteral("プログラム (*.com *.exe *.bat *.sh);;MS-ACCESS (*.accde *.accdb "
                           "*.accdr);;すべてのファイル (*)"));
    };
    dialogs.showModal = [](QDialog* dialog) { dialog->exec(); };
    pinger = [](const QString& address) { return PingHost(address); };

    setWindowTitle(QStringLiteral("環境設定"));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    BuildControls();
    BuildTrayMenu();
    // The icon is handed the menu, so BuildTrayMenu has to run first.
    TrayIcon1 = new TrayIcon(PopupMenu1, this);

    // Qt's default coarse timers may be about 5 percent off; this one is asked to keep to the
    // millisecond.
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connect(TrayIcon1, &TrayIcon::clicked, this, &TMainForm::TrayIcon1Click);
    connect(TrayIcon1, &TrayIcon::balloonClicked, this, &TMainForm::TrayIcon1BalloonClick);

    Timer3.setInterval(30000);
    connect(&Timer3, &QTimer::timeout, this, &TMainForm::Timer3Timer);
    // Already running before FormCreate, which is why Timer3Timer tests sip for null.
    Timer3.start();
}

TMainForm::~TMainForm() {
    // The logs are taken from child widgets, which still exist here; QWidget's destructor deletes
    // them afterwards.
    FormDestroy();
}

void TMainForm::BuildControls() {
    SpeedButton2 = Place(new QToolButton(this), {8, 8, 96, 22},
                         QStringLiteral("ルーターの設定画面を既定のブラウザで開きます"));
    SpeedButton2->setText(QStringLiteral("SIPサーバIP"));
    SpeedButton2->setAutoRaise(true);
    connect(SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
    DomainEdit = Place(new QLineEdit(this), {108, 8, 100, 22},
                       QStringLiteral("ひかり電話ルーターのアドレスを設定してください"));

    MakeLabel(this, QStringLiteral("内線番号"), {10, 36, 94, 22});
    NaisenEdit = Place(new QLineEdit(this), {108, 36, 100, 22},
                       QStringLiteral("ルータの内線番号を3～7の数値で設定してください"));
    MakeLabel(this, QStringLiteral("ユーザID"), {10, 62, 94, 22});
    UserIdEdit = Place(new QLineEdit(this), {108, 62, 100, 22},
                       QStringLiteral("ルータに設定されているユーザIDを指定してください"));
    MakeLabel(this, QStringLiteral("パスワード"), {10, 88, 94, 22});
    PasswordEdit = Place(new QLineEdit(this), {108, 88, 100, 22},
                         QStringLiteral("ルータに設定されているパスワードを指定してください"));
    PasswordEdit->setEchoMode(QLineEdit::Password);

    MakeLabel(this, QStringLiteral("ローカルIP"), {10, 114, 94, 22});
    ComboBox1 = Place(new QComboBox(this), {108, 114, 100, 22},
                      QStringLiteral("複数のネットワークアダプタをご利用の際は使用するアダプタを"
                                     "選択してください"));
    // This signal also comes when code changes the index, so RefreshAdapterList blocks it while it
    // refills the list.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TMainForm::ComboBox1Change);
    Label1 = Place(new ClickLabel(kMacCaption, this), {10, 140, 200, 20},
                   QStringLiteral("選択したIPアドレスのアダプタMACアドレスを表示します"));
    connect(Label1, &ClickLabel::doubleClicked, this, &TMainForm::Label1DblClick);

    LoginBtn = Place(new QPushButton(QStringLiteral("ログイン"), this), {8, 166, 98, 30},
                     QStringLiteral("ひかり電話に接続します"));
    LoginBtn->setIcon(TrayIcon::ImageIcon(TrayIcon::kOnline));
    LogoutBtn = Place(new QPushButton(QStringLiteral("ログアウト"), this), {110, 166, 98, 30},
                      QStringLiteral("ひかり電話から切断します"));
    LogoutBtn->setIcon(TrayIcon::ImageIcon(TrayIcon::kOffline));

    StartUpChk = Place(new QCheckBox(QStringLiteral("スタートアップに登録する（自動起動）"), this),
                       {214, 8, 212, 22},
                       QStringLiteral("パソコン起動時に自動起動させる場合にチェックしてください"));
    // The toggled signal also comes when code changes the tick. When FillControls restores the
    // saved state, for example after a cancel, the autostart entry therefore follows.
    connect(StartUpChk, &QCheckBox::toggled, this, &TMainForm::StartUpChkClick);

    Panel2 = Place(new QFrame(this), {214, 34, 212, 128});
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    AutoConnect =
        Place(new QCheckBox(QStringLiteral("起動時SIPサーバ自動ログイン"), Panel2), {6, 4, 200, 22},
              QStringLiteral("プログラムの起動に自動でログインする場合チェックしてください"));
    HisChk =
        Place(new QCheckBox(QStringLiteral("着信ログ出力(History.txt)"), Panel2), {6, 28, 200, 22},
              QStringLiteral("着信ログを出力する場合チェックしてください（最大1000件の着信を"
                             "記録します）"));
    MakeLabel(Panel2, QStringLiteral("着信時の動作"), {8, 52, 190, 18});
    EventMode = Place(new QComboBox(Panel2), {6, 72, 200, 22},
                      QStringLiteral("着信時の動作を選択してください"));
    EventMode->addItems({QStringLiteral("ファイルを出力する"),
                         QStringLiteral("プログラムを起動する"),
                         QStringLiteral("着信をメールで知らせる")});
    // The activated signal comes only from a choice by the user, so setting the index in
    // FillControls does not start EventModeChange.
    connect(EventMode, &QComboBox::activated, this, &TMainForm::EventModeChange);
    GCGbtn = Place(new QToolButton(Panel2), {6, 100, 200, 22});
    GCGbtn->setText(QStringLiteral("Googole Contents 取得"));
    GCGbtn->setAutoRaise(true);
    // Stays disabled until FormCreate has found the program it starts.
    GCGbtn->setEnabled(false);
    connect(GCGbtn, &QToolButton::clicked, this, &TMainForm::GCGbtnClick);

    // Seen only at the debug size.
    MakeLabel(this, QStringLiteral("MACアドレス一覧"), {10, 380, 200, 18});
    ListBox1 = Place(new QListWidget(this), {8, 400, 418, 210});
    MakeLabel(this, QStringLiteral("着信ログ"), {436, 8, 200, 18});
    History = MakeMemo(this, {434, 28, 526, 270});
    MakeLabel(this, QStringLiteral("SIPログ"), {436, 304, 200, 18});
    Memo1 = MakeMemo(this, {434, 324, 526, 286});
    Memo1->setReadOnly(true);

    // Panel1 and the status bar get no position here; resizeEvent gives them one for the current
    // size.
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Button1 = Place(new QPushButton(QStringLiteral("設定記憶"), Panel1), {8, 6, 90, 28},
                    QStringLiteral("設定内容を記憶します"));
    Button2 = Place(new QPushButton(QStringLiteral("キャンセル"), Panel1), {102, 6, 90, 28},
                    QStringLiteral("設定前の状態にもどします"));
    Button3 = Place(new QPushButton(QStringLiteral("バージョン情報"), Panel1), {196, 6, 120, 28});
    SpeedButton1 = Place(new QToolButton(Panel1), {330, 6, 90, 28},
                         QStringLiteral("記憶された内容を破棄します"));
    SpeedButton1->setText(QStringLiteral("記憶破棄"));
    SpeedButton1->setAutoRaise(true);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainForm::N7Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // Set at the end, because the resize it causes is handled by resizeEvent, which uses Panel1
    // and StatusBar1 without a test.
    setFixedSize(kNormalSize);
}

void TMainForm::BuildTrayMenu() {
    PopupMenu1 = new QMenu(this);
    // Not connected below like the others: its receiver is the SIP client, so FormCreate does it.
    N1 = PopupMenu1->addAction(QStringLiteral("接続"));
    PopupMenu1->addSeparator(); // N8
    N9 = PopupMenu1->addAction(QStringLiteral("着信履歴"));
    N9->setEnabled(false);      // the call history window comes with the call log
    PopupMenu1->addSeparator(); // N2
    N3 = PopupMenu1->addAction(QStringLiteral("設定"));
    PopupMenu1->addSeparator(); // N4
    N7 = PopupMenu1->addAction(QStringLiteral("バージョン情報"));
    PopupMenu1->addSeparator(); // N6
    N5 = PopupMenu1->addAction(QStringLiteral("終了"));
    connect(N9, &QAction::triggered, this, &TMainForm::N9Click);
    connect(N3, &QAction::triggered, this, &TMainForm::N3Click);
    connect(N7, &QAction::triggered, this, &TMainForm::N7Click);
    connect(N5, &QAction::triggered, this, &TMainForm::N5Click);
    // A right click in the window opens the tray menu as well. The position arrives relative to
    // the window and has to be turned into screen coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(mapToGlobal(pos)); });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    // Counted from the bottom edge: at height 275 the status bar begins at 253 and the panel at
    // 213; at the debug height of 675 they begin at 653 and 613.
    Panel1->setGeometry(0, height() - kStatusHeight - kPanel1Height, width(), kPanel1Height);
    StatusBar1->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    QWidget::resizeEvent(event);
}

// Call once, after the constructor and before the event loop. The order matters: settings first,
// then listeners and SIP client, then the controls' contents, and the login last.
void TMainForm::FormCreate(const QStringList& arguments) {
    DM = std::make_unique<TDM>();
    DM->DataModuleCreate();
    // From here on StartUpChkClick takes effect; before this it returns at once.
    AboutBox = new TAboutBox(this);
    // Syslog from start-up to exit; a port that cannot be had leaves the program running.
    listeners = new CallListeners(this);
    connect(listeners, &CallListeners::syslogReceived, this, &TMainForm::SYSLOG_UDPSVUDPRead);
    connect(listeners, &CallListeners::relayReceived, this, &TMainForm::CTI_UDPSVUDPRead);
    QString listenError;
    if (!listeners->StartSyslog(syslogPort, &listenError))
        ReportListenerFailure(QStringLiteral("syslog (UDP %1)").arg(syslogPort), listenError);

    // The SIP components belong to the window from its creation on.
    sip = std::make_unique<SipClient>(*DM, *this, AboutBox->CtiAGENT);
    sip->SetPorts(sipListenPort, sipRouterPort);
    // Connected before the first login further down, so that the state changes it brings reach the
    // buttons, the menu and the tray icon.
    connect(sip.get(), &SipClient::connectionStateChanged, this, &TMainForm::OnConnectionState);
    connect(N1, &QAction::triggered, sip.get(), &SipClient::N1Click);
    connect(LoginBtn, &QPushButton::clicked, sip.get(), &SipClient::LoginBtnClick);
    connect(LogoutBtn, &QPushButton::clicked, sip.get(), &SipClient::LogoutBtnClick);

    // With rRegExeNo at 0 or above, Panel2 and its options are hidden, and the login at the end
    // happens whatever AutoConnect says.
    if (DM->rRegExeNo < 0) {
        GCGbtn->setEnabled(!ImporterPath().isEmpty());
    } else {
        GCGbtn->hide();
        Panel2->hide();
        StartUpChk->setChecked(true);
        HisChk->setChecked(true);
        AutoConnect->setEnabled(true);
    }

    // The first argument is the program itself and is left out. This has to run before rDEBUG is
    // read and before FillControls, so that what it changes in DM shows in both.
    DM->ApplyCommandLine(arguments.mid(1));
    QString caption = AboutBox->CtiPROGRAM + QStringLiteral(" 環境設定");
    setFixedSize(kNormalSize);
    if (DM->rDEBUG) {
        caption += QStringLiteral(" [DebugMode]");
        setFixedSize(kDebugSize);
    }
    setWindowTitle(caption);
    StatusBar1->showMessage(AboutBox->CtiPROGRAM + QStringLiteral(" Ver.") + AboutBox->CtiVERSION +
                            QStringLiteral("  (C)") + AboutBox->CtiCOPYRIGHT);
    // Replaces the version line just set. ReportListenerFailure could not show the text earlier,
    // as the bar was still empty.
    if (!listenerProblem_.isEmpty())
        StatusBar1->showMessage(listenerProblem_); // a listener that could not start, said plainly

    // Needs both DM, for the remembered adapter, and sip, which is given the chosen address.
    RefreshAdapterList();
    ComboBox1Change();

    sip->ShowConnectionState(false);

    FillControls();

    // The tick has just been set by FillControls, so it stands for the saved setting here.
    if (HisChk->isChecked()) {
        TextFileContent content;
        if (QFileInfo::exists(kHistoryFile) && ReadTextFile(kHistoryFile, &content)) {
            History->setPlainText(content.lines.join(u'\n'));
            // Remembered so that FormDestroy writes the file back in the encoding it was found in.
            historyEncoding_ = content.encoding;
        } else {
            History->clear();
        }
    }

    LoadAddressList();

    // Comes last because the SIP client takes extension, user ID, password and local address from
    // the controls, which have to be filled by now.
    if (DM->rRegExeNo >= 0 || AutoConnect->isChecked())
        sip->LoginBtnClick();
}

void TMainForm::ShowAtStart() {
    // With a tray icon the window stays hidden. Without one it starts minimised, so that the user
    // can still reach it; on the offscreen platform there is nobody to show it to.
    if (!TrayIcon1->hasSystemTray() &&
        QGuiApplication::platformName() != QLatin1String("offscreen"))
        showMinimized();
}

void TMainForm::FillControls() {
    DomainEdit->setText(DM->rDOMAIN);
    NaisenEdit->setText(DM->rNAISEM);
    UserIdEdit->setText(DM->rUSERID);
    PasswordEdit->setText(DM->rPASSWD);
    StartUpChk->setChecked(DM->rSTARTUP);
    AutoConnect->setChecked(DM->rAUTOCNNECT);
    // A saved value outside the list selects nothing: with the three entries, 0 to 2 are taken
    // over, while 3 or -5 gives -1.
    EventMode->setCurrentIndex(
        DM->rEVENTMODE >= 0 && DM->rEVENTMODE < EventMode->count() ? DM->rEVENTMODE : -1);
    HisChk->setChecked(DM->rHISFILE);
}

void TMainForm::RefreshAdapterList() {
    // Clearing and filling would otherwise run ComboBox1Change for half-built lists.
    // ChooseRememberedAdapter calls it by hand once the choice is made.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    const QString list = GetLocalIPList();
    // Splitting an empty string gives one empty part, which would appear as a blank address.
    if (!list.isEmpty())
        ComboBox1->addItems(list.split(QStringLiteral("\r\n")));
    ListBox1->clear();
    // Row i of ListBox1 holds the MAC address of entry i in ComboBox1. ChooseRememberedAdapter and
    // Button1Click rely on the two lists keeping the same order.
    for (int i = 0; i < ComboBox1->count(); ++i)
        ListBox1->addItem(GetMacAddress(ComboBox1->itemText(i)));
    ChooseRememberedAdapter();
    if (sip)
        sip->sClientIP = ComboBox1->currentText();
}

void TMainForm::ChooseRememberedAdapter() {
    // Without a match the first address is used, or -1 when there is none. If the remembered MAC
    // address stands in rows 1 and 3, the result is 3.
    int chosen = ComboBox1->count() > 0 ? 0 : -1;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->text() == DM->rADAPTER_MAC)
            chosen = i; // the last match stays chosen
    ComboBox1->setCurrentIndex(chosen);
    // Called directly because the signal may be blocked, and does not come at all when the index
    // stays the same.
    ComboBox1Change();
}

void TMainForm::ComboBox1Change() {
    Label1->setText(kMacCaption + GetMacAddress(ComboBox1->currentText()));
}

void TMainForm::Label1DblClick() {
    // Copied without the dashes: 00-11-22-33-44-55 goes to the clipboard as 001122334455.
    QGuiApplication::clipboard()->setText(GetMacAddress(ComboBox1->currentText()).remove(u'-'));
}

void TMainForm::SpeedButton2Click() {
    // Uses the address as typed, even if it has not been saved yet.
    OpenUrl(QUrl(QStringLiteral("http://") + DomainEdit->text().trimmed()));
}

// Runs every 30 seconds and notices a router that went silent while the client still counts as
// connected. It pings the address in DM, not one being typed into the field.
void TMainForm::Timer3Timer() {
    // The ping returns its answer directly, so this thread waits for it. Events already queued are
    // handled first, and IsConnected is asked after they had their effect.
    QCoreApplication::processEvents();
    if (sip && sip->IsConnected() && !pinger(DM->rDOMAIN)) {
        qCInfo(lcMain).noquote() << "router" << DM->rDOMAIN << "does not answer; logging in again";
        sip->LoginBtnClick();
    }
}

// Acts at once, without waiting for the save button. Removal goes by program path, so it also
// finds an entry for this program under another file name.
void TMainForm::StartUpChkClick() {
    if (!AboutBox)
        return; // the identity is not known before start-up
    const QString program = QCoreApplication::applicationFilePath();
    const QString folder = GetSpecialFolderPath(SpecialFolder::Startup);
    if (StartUpChk->isChecked())
        CreateShortcut(program, folder, AboutBox->CtiCOPYRIGHT + u' ' + AboutBox->CtiPROGRAM);
    else
        DeleteShortcut(program, folder);
}

void TMainForm::Button1Click() {
    // The SIP client keeps its own copy of the local address, so it is set along with the
    // settings.
    sip->sClientIP = ComboBox1->currentText();
    DM->rDOMAIN = DomainEdit->text();
    DM->rNAISEM = NaisenEdit->text();
    DM->rUSERID = UserIdEdit->text();
    DM->rPASSWD = PasswordEdit->text();
    DM->rSTARTUP = StartUpChk->isChecked();
    DM->rAUTOCNNECT = AutoConnect->isChecked();
    DM->rHISFILE = HisChk->isChecked();
    const int chosen = ComboBox1->currentIndex();
    // The adapter is remembered by its MAC address, read from the row that belongs to the chosen
    // IP address. With no valid choice an empty string is stored.
    DM->rADAPTER_MAC =
        chosen >= 0 && chosen < ListBox1->count() ? ListBox1->item(chosen)->text() : QString();
    DM->rEVENTMODE = EventMode->currentIndex();
    // A failed save does not undo anything: the new values stay in DM and hold for this run.
    if (!DM->RegSave()) {
        qCWarning(lcMain).noquote() << "settings could not be saved completely";
        StatusBar1->showMessage(QStringLiteral("設定を保存できませんでした"));
    }
    hide();
    LoadAddressList();
    // OnConnectionState keeps this button enabled while there is no connection, so a live
    // connection is left alone.
    if (LoginBtn->isEnabled())
        sip->Timer2Timer();
}

void TMainForm::Button2Click() {
    // DM still holds the values from before the editing, so copying them back discards what was
    // typed.
    FillControls();
    ChooseRememberedAdapter();
    hide();
}

void TMainForm::SpeedButton1Click() {
    DM->RegClear();
    StartUpChkClick();
    // Goes through closeEvent: with a live connection the user may still refuse to quit, but the
    // settings have been cleared by then.
    close();
}

// Looks in the current folder first, then beside this program, then along PATH; the first
// executable file wins. An empty string means that none was found.
QString TMainForm::ImporterPath() {
    const QString name = QStringLiteral("PhonebookPull");
    for (const QString& candidate : {QDir::current().absoluteFilePath(name),
                                     QCoreApplication::applicationDirPath() + u'/' + name}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

void TMainForm::GCGbtnClick() {
    // Searched again on every click, as the file may have gone since FormCreate enabled the
    // button.
    const QString importer = ImporterPath();
    if (importer.isEmpty() || !StartProgram(importer, {}, QDir::currentPath()))
        qCWarning(lcMain).noquote() << "cannot start PhonebookPull";
}

void TMainForm::N3Click() {
    // Showing alone would leave a window that is already open behind others; raising and
    // activating bring it to the front.
    show();
    raise();
    activateWindow();
}

void TMainForm::N5Click() {
    // Closing instead of quitting directly keeps the question that closeEvent asks during a
    // connection.
    close();
}

void TMainForm::N7Click() {
    AboutBox->exec();
}

void TMainForm::SetTrayIcon(int index) {
    TrayIcon1->SetImage(index);
}

// Brings all that depends on the connection into line: just one of the two buttons is enabled, N1
// names the opposite action, and the icon shows the state.
void TMainForm::OnConnectionState(bool connected) {
    LoginBtn->setEnabled(!connected);
    LogoutBtn->setEnabled(connected);
    N1->setText(connected ? QStringLiteral("切断") : QStringLiteral("接続"));
    QString error;
    // The relay listener is wanted only while this instance has no SIP connection of its own,
    // hence the inverted flag.
    if (!listeners->SetRelayActive(!connected, relayPort, &error))
        ReportListenerFailure(QStringLiteral("relay (UDP %1)").arg(relayPort), error);
    SetTrayIcon(connected ? TrayIcon::kOnline : TrayIcon::kOffline);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The question is asked only during a live connection; a refusal leaves window and program as
    // they were.
    if (sip && sip->IsConnected() &&
        !dialogs.confirm(QStringLiteral("終了してもよろしいですか？"))) {
        event->ignore();
        return;
    }
    event->accept();
    // Needed because main switches off quitting with the last window; without it the program would
    // go on running with its window closed.
    QCoreApplication::quit();
}

void TMainForm::ReportListenerFailure(const QString& what, const QString& error) {
    const QString text = QStringLiteral("%1: %2").arg(what, error);
    qCWarning(lcMain).noquote() << "cannot listen for" << text << "- RingWatch goes on without it";
    // Holds one text, so a later failure replaces an earlier one.
    listenerProblem_ = QStringLiteral("受信できません: ") + text;
    // An empty bar means that FormCreate has not come to its status line yet; it shows the stored
    // text itself.
    if (AboutBox && !StatusBar1->currentMessage().isEmpty())
        StatusBar1->showMessage(listenerProblem_);
}

QString TMainForm::SipLogPath() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QFileInfo folder(program.absolutePath());
    // Only the last extension is replaced: ring.watch.bin gives ring.watch.log.
    const QString name = program.completeBaseName() + QStringLiteral(".log");
    // The program's folder is often read-only for users when it is installed system-wide; the log
    // then goes to the current folder.
    if (folder.isWritable())
        return folder.absoluteFilePath() + u'/' + name;
    return QDir::current().absoluteFilePath(name);
}

void TMainForm::FormDestroy() {
    // Works once. Without DM, FormCreate never ran and the call log was never loaded, so saving
    // would overwrite the file with an empty one.
    if (destroyed_ || !DM)
        return;
    destroyed_ = true;
    QString error;
    // The program is ending, so a failure is only logged and does not hold up the exit.
    if (HisChk->isChecked() && !WriteTextFile(kHistoryFile, SplitTextLines(History->toPlainText()),
                                              historyEncoding_, &error))
        qCWarning(lcMain).noquote() << "call log not saved to" << kHistoryFile << ":" << error;
    if (DM->rDEBUG || DM->rLOGMODE) {
        const QString path = SipLogPath();
        if (WriteTextFile(path, SplitTextLines(Memo1->toPlainText()), TextEncoding::Utf8, &error))
            qCInfo(lcMain).noquote() << "SIP log saved to" << path;
        else
            qCWarning(lcMain).noquote() << "SIP log not saved to" << path << ":" << error;
    }
}

// ---- SipClientHost ----

QString TMainForm::ExtensionText() const {
    // This and the three methods after it return what stands in the controls, so a login uses
    // values that were typed but not yet saved.
    return NaisenEdit->text();
}

QString TMainForm::UserIdText() const {
    return UserIdEdit->text();
}

QString TMainForm::PasswordText() const {
    return PasswordEdit->text();
}

QString TMainForm::ChosenLocalAddress() const {
    return ComboBox1->currentText();
}

void TMainForm::ShowMessage(const QString& text) {
    dialogs.message(text);
}

void TMainForm::ShowError(const QString& text) {
    dialogs.error(text);
}

void TMainForm::ShowMainWindow() {
    N3Click();
}

void TMainForm::AppendSipLog(const QString& text) {
    // The SIP log lives in this control alone until FormDestroy writes it to disk, and only when
    // rDEBUG or rLOGMODE is set.
    Memo1->appendPlainText(SplitTextLines(text).join(u'\n'));
}

void TMainForm::RelayCall(const QString& getNo, const QString& myNo) {
    RelayStep(RelayText(getNo, myNo));
}
