#include "monitor/ui/mainform.h"

#include "common/desktop/openurl.h"
#include "common/logging.h"
#include "common/textfile.h"
#include "monitor/app/controller.h"
#include "monitor/platform/netenv.h"
#include "monitor/ui/aboutbox.h"
#include "monitor/ui/brokerview.h"
#include "monitor/ui/callview.h"
#include "monitor/ui/clicklabel.h"
#include "monitor/ui/importerstart.h"
#include "monitor/ui/mainformlayout.h"
#include "monitor/ui/trayicon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>

TMainForm::TMainForm(RingWatchController& controller, QWidget* parent)
    : QWidget(parent), dialogs(FormDialogs::Desktop(this)), controller_(controller) {
    setWindowTitle(QStringLiteral("環境設定"));
    setWindowIcon(TrayIcon::ImageIcon(TrayState::kOnline));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    LayOutSettingsWindow(*this);
    LayOutTrayMenu(*this);
    TrayIcon1 = new TrayIcon(PopupMenu1, controller_.Tray(), this);
    dialogs.notify = [this](const QString& text) { TrayIcon1->ShowNotice(text); };
    calls_ = new CallView(*this, controller_);
    broker_ = new BrokerView(*this, controller_);
    Bind();
}

TMainForm::~TMainForm() = default;

void TMainForm::Bind() {
    const RingWatchController& c = controller_;
    // Controller to window.
    connect(&c, &RingWatchController::connectionChanged, this, &TMainForm::ShowConnectionState);
    connect(&c.Notes(), &Notices::said, this, &TMainForm::ShowNotice);
    connect(&c.TrafficLog(), &SipLog::appended, Memo1, [this](const QString& text) {
        Memo1->appendPlainText(SplitTextLines(text).join(u'\n'));
    });
    connect(&c.Registration(), &RegistrationKeeper::adaptersChanged, this,
            &TMainForm::ShowAdapters);
    connect(&c.Registration(), &RegistrationKeeper::stateChanged, StatusBar1,
            [this](const RegistrationState& state) {
                StatusBar1->showMessage(RegistrationStateText(state));
                ShowConnectionState(controller_.IsConnected());
            });
    // Window to controller.
    connect(N1, &QAction::triggered, this, &TMainForm::N1Click);
    connect(N12, &QAction::triggered, &controller_, &RingWatchController::RetryNow);
    connect(N3, &QAction::triggered, this, &TMainForm::N3Click);
    connect(N5, &QAction::triggered, this, &TMainForm::N5Click);
    connect(N7, &QAction::triggered, this, &TMainForm::N7Click);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(mapToGlobal(pos)); });
    connect(LoginBtn, &QPushButton::clicked, this, &TMainForm::LoginBtnClick);
    connect(LogoutBtn, &QPushButton::clicked, this, &TMainForm::LogoutBtnClick);
    connect(HisChk, &QCheckBox::toggled, &controller_, &RingWatchController::SetCallLogEnabled);
    connect(SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TMainForm::ComboBox1Change);
    connect(Label1, &ClickLabel::doubleClicked, this, &TMainForm::Label1DblClick);
    connect(FolderButton, &QToolButton::clicked, this, &TMainForm::FolderButtonClick);
    connect(StartUpChk, &QCheckBox::toggled, this, &TMainForm::StartUpChkClick);
    connect(GCGbtn, &QToolButton::clicked, this, &TMainForm::GCGbtnClick);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainForm::N7Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
}

// The text is shown before the window comes up. Since message boxes do not wait, the window
// follows at once.
void TMainForm::ShowNotice(const Notice& notice) {
    dialogs.Show(notice, StatusBar1);
    if (notice.showSettings)
        N3Click();
}

// The panel and the status bar have no layout and are placed from the bottom edge: the bar takes
// the last kStatusHeight pixels and the panel sits right above it.
void TMainForm::resizeEvent(QResizeEvent* event) {
    Panel1->setGeometry(0, height() - kStatusHeight - kPanel1Height, width(), kPanel1Height);
    StatusBar1->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    QWidget::resizeEvent(event);
}

void TMainForm::FormCreate(const QStringList& arguments) {
    controller_.Start(arguments);
    AboutBox = new TAboutBox(this);
    ShowSiblingApp();
    ShowIdentity();
    ShowFolder();
    ShowAdapters();
    ShowConnectionState(controller_.IsConnected());
    FillControls();
    calls_->ShowCallLog();
    controller_.RenameEarlierStartupEntry();
}

void TMainForm::ShowSiblingApp() {
    if (!controller_.HasSiblingApp()) {
        // Checked once here, so an importer installed later enables the button only after a
        // restart.
        GCGbtn->setEnabled(!ImporterPath().isEmpty());
        return;
    }
    // The sibling application keeps the book and the call choices; RingWatch serves it.
    GCGbtn->hide();
    Panel2->hide();
    StartUpChk->setChecked(true);
    HisChk->setChecked(true);
    AutoConnect->setEnabled(true);
}

void TMainForm::ShowIdentity() {
    const ProgramIdentity& id = controller_.Identity();
    QString caption = id.CtiPROGRAM + QStringLiteral(" 環境設定");
    setFixedSize(controller_.DebugMode() ? kDebugSize : kNormalSize);
    for (QWidget* shown : DebugOnly)
        shown->setVisible(controller_.DebugMode());
    if (controller_.DebugMode())
        caption += QStringLiteral(" [DebugMode]");
    setWindowTitle(caption);
    // The state from the start; the version is the About box's (and the status bar's tooltip).
    StatusBar1->showMessage(RegistrationStateText(controller_.Registration().State()));
    StatusBar1->setToolTip(id.CtiPROGRAM + QStringLiteral(" Ver.") + id.CtiVERSION +
                           QStringLiteral("  (C)") + id.CtiCOPYRIGHT);
    if (!controller_.ListenerProblem().isEmpty())
        StatusBar1->showMessage(controller_.ListenerProblem()); // said plainly
}

void TMainForm::ShowFolder() {
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    // A long path loses its middle, so that its start and its last folder stay readable; the
    // tooltip has the whole path.
    FolderLabel->setText(FolderLabel->fontMetrics().elidedText(
        QStringLiteral("データ: ") + folder, Qt::ElideMiddle, FolderLabel->width()));
    FolderLabel->setToolTip(folder);
}

void TMainForm::ShowAtStart() {
    if (controller_.NeedsSetUp()) {
        // The first start without a password: the window is where to begin, with a word on it.
        StatusBar1->showMessage(
            QStringLiteral("内線番号・ユーザID・パスワードを入力して「設定記憶」を押してください"));
        N3Click();
        return;
    }
    if (!TrayIcon1->hasSystemTray() &&
        QGuiApplication::platformName() != QLatin1String("offscreen"))
        showMinimized();
}

void TMainForm::FillControls() {
    const TDM& dm = controller_.Settings();
    DomainEdit->setText(dm.rDOMAIN);
    NaisenEdit->setText(dm.rNAISEM);
    UserIdEdit->setText(dm.rUSERID);
    PasswordEdit->setText(dm.rPASSWD);
    StartUpChk->setChecked(dm.rSTARTUP);
    AutoConnect->setChecked(dm.rAUTOCNNECT);
    // A stored mode outside the list selects nothing. With three entries, 0 to 2 are taken, while
    // 3 or -5 becomes -1.
    EventMode->setCurrentIndex(
        dm.rEVENTMODE >= 0 && dm.rEVENTMODE < EventMode->count() ? dm.rEVENTMODE : -1);
    HisChk->setChecked(dm.rHISFILE);
}

void TMainForm::ShowAdapters() {
    const AdapterList& adapters = controller_.Registration().Adapters();
    // Clearing and filling the box would send currentIndexChanged for states in between. The
    // signals are held back, and ComboBox1Change() is called once by hand when both lists and the
    // choice are in place.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    ComboBox1->addItems(adapters.addresses);
    ListBox1->clear();
    ListBox1->addItems(adapters.macs);
    ComboBox1->setCurrentIndex(adapters.chosen);
    ComboBox1Change();
}

void TMainForm::ChooseRememberedAdapter() {
    ComboBox1->setCurrentIndex(ChooseAdapter(controller_.Registration().Adapters().macs,
                                             controller_.Settings().rADAPTER_MAC));
    // Called by hand because Qt sends no signal when the index stays the same.
    ComboBox1Change();
}

// The addresses in the box and the controller's macs run in parallel, so one index serves both.
// With nothing chosen the index is -1, and value() gives an empty string instead of failing.
QString TMainForm::ChosenMac() const {
    return controller_.Registration().Adapters().macs.value(ComboBox1->currentIndex());
}

void TMainForm::ComboBox1Change() {
    Label1->setText(kMacCaption + ChosenMac());
}

void TMainForm::Label1DblClick() {
    // Copies the bare digits: 02-00-5E-10-00-01 goes to the clipboard as 02005E100001.
    QGuiApplication::clipboard()->setText(ChosenMac().remove(u'-'));
}

void TMainForm::SpeedButton2Click() {
    // Opens the address as it stands in the field, stored or not; spaces around it would spoil the
    // URL.
    OpenUrl(QUrl(QStringLiteral("http://") + DomainEdit->text().trimmed()));
}

void TMainForm::FolderButtonClick() {
    OpenUrl(QUrl::fromLocalFile(QDir::currentPath()));
}

void TMainForm::StartUpChkClick() {
    if (AboutBox) // the identity is known only after start-up
        controller_.ApplyStartupEntry(StartUpChk->isChecked());
}

// Starts from the stored account and replaces only these four values. DomainEdit is not read here,
// so a domain just typed has no part in the login until it is stored.
SipAccount TMainForm::AccountFromBoxes() const {
    SipAccount account = controller_.Registration().StoredAccount();
    account.extension = NaisenEdit->text();
    account.userId = UserIdEdit->text();
    account.password = PasswordEdit->text();
    account.localAddress = ComboBox1->currentText();
    return account;
}

void TMainForm::LoginBtnClick() {
    controller_.LogIn(AccountFromBoxes());
}

void TMainForm::LogoutBtnClick() {
    controller_.LogOut();
}

void TMainForm::N1Click() {
    if (controller_.IsConnected() || controller_.IsTrying())
        LogoutBtnClick(); // 切断: also the end of attempts that go on
    else
        LoginBtnClick();
}

bool TMainForm::CheckRouterAddress() {
    // An address the router cannot have is said beside the field; nothing is stored.
    const QString problem = RouterAddressProblem(DomainEdit->text());
    // Also runs when the address is fine: the empty text and style then remove the mark of an
    // earlier failed attempt.
    DomainProblem->setText(problem);
    DomainEdit->setStyleSheet(problem.isEmpty() ? QString()
                                                : QStringLiteral("border: 1px solid #b91c1c;"));
    if (!problem.isEmpty())
        DomainEdit->setFocus();
    return problem.isEmpty();
}

StoredSettings TMainForm::ValuesFromBoxes() const {
    StoredSettings values;
    values.localAddress = ComboBox1->currentText();
    values.domain = DomainEdit->text();
    values.extension = NaisenEdit->text();
    values.userId = UserIdEdit->text();
    values.password = PasswordEdit->text();
    values.startUp = StartUpChk->isChecked();
    values.autoConnect = AutoConnect->isChecked();
    values.historyFile = HisChk->isChecked();
    values.adapterMac = ChosenMac();
    // This is -1 when no mode is selected, the same value FillControls() uses for an unknown one.
    values.eventMode = EventMode->currentIndex();
    return values;
}

void TMainForm::Button1Click() {
    if (!CheckRouterAddress())
        return;
    // The window goes away before storing. A notice said during Store() can ask for the settings
    // window, and putting it away afterwards would hide it again.
    PutAway();
    controller_.Store(ValuesFromBoxes());
}

// Drops the edits: the address mark goes, the boxes take the stored values again and the adapter
// is chosen by its stored MAC.
void TMainForm::Button2Click() {
    DomainProblem->clear();
    DomainEdit->setStyleSheet(QString());
    FillControls();
    ChooseRememberedAdapter();
    PutAway();
}

// Hiding is only for a window that the tray can bring back; without a tray it is minimized and
// stays reachable. The offscreen platform counts as having one.
void TMainForm::PutAway() {
    if (TrayIcon1->hasSystemTray() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        hide();
    else
        showMinimized();
}

void TMainForm::SpeedButton1Click() {
    if (!dialogs.confirm(QStringLiteral("記憶された設定（パスワードを含む）をすべて削除し、"
                                        "RingWatch を終了します。よろしいですか？")))
        return;
    // One question: the settings and the start-up entry go, and the program ends.
    controller_.Discard();
    controller_.ApplyStartupEntry(false);
    qCInfo(lcMain, "stored settings discarded; ending");
    EndWithoutQuestion();
}

void TMainForm::GCGbtnClick() {
    // A failed start only leaves a line in the log; the user sees no box.
    if (!StartImporter())
        qCWarning(lcWindow).noquote() << "cannot start PhonebookPull";
}

void TMainForm::N3Click() {
    // Shown the first time (often by a message, with its box beside it), in the middle of the
    // screen rather than wherever a window manager puts a window without a place.
    if (!placed_ && !isVisible()) {
        if (const QScreen* where = screen())
            move(where->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    }
    if (isMinimized())
        showNormal(); // put away without a tray, or by the user
    else
        show();
    raise();
    activateWindow();
}

void TMainForm::N5Click() {
    close();
}

void TMainForm::N7Click() {
    AboutBox->exec();
}

void TMainForm::ShowConnectionState(bool connected) {
    // While a log-in is being tried, ログアウト and 切断 stop it; ログイン starts it afresh.
    const bool trying = controller_.IsTrying();
    LoginBtn->setEnabled(!connected);
    LogoutBtn->setEnabled(connected || trying);
    N1->setText(connected || trying ? QStringLiteral("切断") : QStringLiteral("接続"));
    const SipRegistration::Phase phase = controller_.Registration().State().phase;
    N12->setVisible(trying && (phase == SipRegistration::Phase::NoAnswer ||
                               phase == SipRegistration::Phase::Refused));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A quit signal that comes while the question is open ends the program all the same.
    if (!ending_ && controller_.IsConnected() &&
        !dialogs.confirm(QStringLiteral("終了してもよろしいですか？")) && !ending_) {
        event->ignore();
        return;
    }
    event->accept();
    if (!ending_) // a quit signal said its own line
        qCInfo(lcMain, "the settings window was closed; ending");
    controller_.Quit();
}

void TMainForm::EndWithoutQuestion() {
    // Must be set before the modal window is closed. Otherwise the dismissed question would count
    // as No and cancel the close that is under way.
    ending_ = true;
    // An open dialog or question gives way; if it was the close question, the close it belongs
    // to goes on (see closeEvent), and this close is one too many and does nothing.
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    close();
}
