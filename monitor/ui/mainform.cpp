#include "monitor/ui/mainform.h"

#include "common/desktop/openurl.h"
#include "common/shellopen.h"
#include "common/textfile.h"
#include "monitor/app/controller.h"
#include "monitor/calls/callhistory.h"
#include "monitor/platform/netenv.h"
#include "monitor/ui/aboutbox.h"
#include "monitor/ui/clicklabel.h"
#include "monitor/ui/trayicon.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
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

Q_LOGGING_CATEGORY(lcWindow, "ringwatch.window")

namespace {

constexpr QSize kNormalSize(429, 299); // the files' folder has a row of its own
constexpr QSize kDebugSize(970, 675);
constexpr int kPanel1Height = 40;
constexpr int kStatusHeight = 22;

const QString kMacCaption = QStringLiteral("MACアドレス : ");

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
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

void ShowBox(QMessageBox::Icon icon, const QString& text) {
    // Shown without a nested event loop, so that calls keep being handled meanwhile.
    auto* box = new QMessageBox(icon, QApplication::applicationName(), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace

TMainForm::TMainForm(RingWatchController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    dialogs.message = [](const QString& text) { ShowBox(QMessageBox::Information, text); };
    dialogs.warning = [](const QString& text) { ShowBox(QMessageBox::Warning, text); };
    dialogs.error = [](const QString& text) { ShowBox(QMessageBox::Critical, text); };
    dialogs.confirm = [](const QString& text) {
        return QMessageBox::question(nullptr, QApplication::applicationName(), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.chooseSaveFile = [this](const QString& folder) {
        return QFileDialog::getSaveFileName(this, QString(), folder);
    };
    dialogs.chooseProgram = [this](const QString& folder) {
        // Programs on Linux have no extension to filter by: every file is offered first.
        return QFileDialog::getOpenFileName(
            this, QString(), folder,
            QStringLiteral("プログラム (*);;MS-ACCESS (*.accde *.accdb *.accdr);;"
                           "Windows のプログラム (*.com *.exe *.bat)"));
    };
    dialogs.showModal = [](QDialog* dialog) { dialog->exec(); };

    setWindowTitle(QStringLiteral("環境設定"));
    setWindowIcon(TrayIcon::ImageIcon(TrayIcon::kOnline));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    BuildControls();
    BuildTrayMenu();
    TrayIcon1 = new TrayIcon(PopupMenu1, this);
    Bind();
}

TMainForm::~TMainForm() = default;

void TMainForm::Bind() {
    RingWatchController& c = controller_;
    // Controller to window.
    connect(&c, &RingWatchController::connectionChanged, this, &TMainForm::ShowConnectionState);
    connect(&c, &RingWatchController::trayImageChanged, TrayIcon1, &TrayIcon::SetImage);
    connect(&c, &RingWatchController::callArrived, this, &TMainForm::ShowCall);
    connect(&c, &RingWatchController::balloonShown, TrayIcon1, &TrayIcon::ShowBalloon);
    connect(&c, &RingWatchController::callLogged, this, &TMainForm::ShowLoggedCall);
    connect(&c, &RingWatchController::callLogReset, this, &TMainForm::ShowCallLog);
    connect(&c, &RingWatchController::sipLogAppended, Memo1, [this](const QString& text) {
        Memo1->appendPlainText(SplitTextLines(text).join(u'\n'));
    });
    connect(&c, &RingWatchController::message, this,
            [this](const QString& t) { dialogs.message(t); });
    connect(&c, &RingWatchController::warning, this,
            [this](const QString& text) { dialogs.warning(text); });
    connect(&c, &RingWatchController::problem, this,
            [this](const QString& t) { dialogs.error(t); });
    connect(&c, &RingWatchController::windowRequested, this, &TMainForm::N3Click);
    connect(&c, &RingWatchController::adaptersChanged, this, &TMainForm::ShowAdapters);
    connect(&c, &RingWatchController::statusChanged, StatusBar1,
            [this](const QString& text) { StatusBar1->showMessage(text); });
    connect(&c, &RingWatchController::stateChanged, StatusBar1,
            [this](const QString& text) { StatusBar1->showMessage(text); });
    connect(&c, &RingWatchController::toolTipChanged, TrayIcon1, &TrayIcon::SetToolTip);
    // Window to controller.
    connect(TrayIcon1, &TrayIcon::clicked, this, &TMainForm::TrayIcon1Click);
    connect(TrayIcon1, &TrayIcon::balloonClicked, this, &TMainForm::TrayIcon1BalloonClick);
    // The call notification's actions: the history window as from the menu, the lookup page as
    // from the history window.
    connect(TrayIcon1, &TrayIcon::historyRequested, this, [this] { N9->trigger(); });
    connect(TrayIcon1, &TrayIcon::lookupRequested, this, [](const QString& number) {
        if (!number.isEmpty())
            OpenUrl(LookupUrl(LookupPageUrl(), number));
    });
    connect(N1, &QAction::triggered, this, &TMainForm::N1Click);
    connect(LoginBtn, &QPushButton::clicked, this, &TMainForm::LoginBtnClick);
    connect(LogoutBtn, &QPushButton::clicked, this, &TMainForm::LogoutBtnClick);
    connect(HisChk, &QCheckBox::toggled, &c, &RingWatchController::SetCallLogEnabled);
    connect(History, &QPlainTextEdit::textChanged, this, [this] {
        if (!showingLog_)
            controller_.EditCallLog(SplitTextLines(History->toPlainText()));
    });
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
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TMainForm::ComboBox1Change);
    Label1 = Place(new ClickLabel(kMacCaption, this), {10, 140, 200, 20},
                   QStringLiteral("選択したIPアドレスのアダプタMACアドレスを表示します"));
    connect(Label1, &ClickLabel::doubleClicked, this, &TMainForm::Label1DblClick);

    DomainProblem = Place(new QLabel(this), {214, 166, 212, 30});
    DomainProblem->setWordWrap(true);
    DomainProblem->setStyleSheet(QStringLiteral("color: #b91c1c;"));
    FolderLabel = Place(new QLabel(this), {10, 204, 330, 20});
    FolderButton =
        Place(new QToolButton(this), {344, 202, 80, 24},
              QStringLiteral("ファイル（アドレス帳・着信ログ・着信ファイル）のフォルダを開きます"));
    FolderButton->setText(QStringLiteral("フォルダを開く"));
    connect(FolderButton, &QToolButton::clicked, this, &TMainForm::FolderButtonClick);
    LoginBtn = Place(new QPushButton(QStringLiteral("ログイン"), this), {8, 166, 98, 30},
                     QStringLiteral("ひかり電話に接続します"));
    LoginBtn->setIcon(TrayIcon::ImageIcon(TrayIcon::kOnline));
    LogoutBtn = Place(new QPushButton(QStringLiteral("ログアウト"), this), {110, 166, 98, 30},
                      QStringLiteral("ひかり電話から切断します"));
    LogoutBtn->setIcon(TrayIcon::ImageIcon(TrayIcon::kOffline));

    StartUpChk = Place(new QCheckBox(QStringLiteral("スタートアップに登録する（自動起動）"), this),
                       {214, 8, 212, 22},
                       QStringLiteral("パソコン起動時に自動起動させる場合にチェックしてください"));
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
    connect(EventMode, &QComboBox::activated, this, &TMainForm::EventModeChange);
    GCGbtn = Place(new QToolButton(Panel2), {6, 100, 200, 22});
    GCGbtn->setText(QStringLiteral("Googole Contents 取得"));
    GCGbtn->setAutoRaise(true);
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
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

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
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainForm::N7Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    setFixedSize(kNormalSize);
}

void TMainForm::BuildTrayMenu() {
    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("接続"));
    PopupMenu1->addSeparator(); // N8
    N9 = PopupMenu1->addAction(QStringLiteral("着信履歴"));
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
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(mapToGlobal(pos)); });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    Panel1->setGeometry(0, height() - kStatusHeight - kPanel1Height, width(), kPanel1Height);
    StatusBar1->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    QWidget::resizeEvent(event);
}

void TMainForm::FormCreate(const QStringList& arguments) {
    controller_.Start(arguments);
    AboutBox = new TAboutBox(this);
    if (!controller_.HasSiblingApp()) {
        GCGbtn->setEnabled(!ImporterPath().isEmpty());
    } else {
        GCGbtn->hide();
        Panel2->hide();
        StartUpChk->setChecked(true);
        HisChk->setChecked(true);
        AutoConnect->setEnabled(true);
    }

    const ProgramIdentity& id = controller_.Identity();
    QString caption = id.CtiPROGRAM + QStringLiteral(" 環境設定");
    setFixedSize(kNormalSize);
    if (controller_.DebugMode()) {
        caption += QStringLiteral(" [DebugMode]");
        setFixedSize(kDebugSize);
    }
    setWindowTitle(caption);
    StatusBar1->showMessage(id.CtiPROGRAM + QStringLiteral(" Ver.") + id.CtiVERSION +
                            QStringLiteral("  (C)") + id.CtiCOPYRIGHT);
    if (!controller_.ListenerProblem().isEmpty())
        StatusBar1->showMessage(controller_.ListenerProblem()); // said plainly

    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    FolderLabel->setText(FolderLabel->fontMetrics().elidedText(
        QStringLiteral("データ: ") + folder, Qt::ElideMiddle, FolderLabel->width()));
    FolderLabel->setToolTip(folder);
    ShowAdapters();
    ShowConnectionState(controller_.IsConnected());
    FillControls();
    ShowCallLog();
    TrayIcon1->SetToolTip(controller_.ToolTip());
}

void TMainForm::ShowAtStart() {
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
    EventMode->setCurrentIndex(
        dm.rEVENTMODE >= 0 && dm.rEVENTMODE < EventMode->count() ? dm.rEVENTMODE : -1);
    HisChk->setChecked(dm.rHISFILE);
}

void TMainForm::ShowAdapters() {
    const AdapterList& adapters = controller_.Adapters();
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    ComboBox1->addItems(adapters.addresses);
    ListBox1->clear();
    ListBox1->addItems(adapters.macs);
    ComboBox1->setCurrentIndex(adapters.chosen);
    ComboBox1Change();
}

void TMainForm::ChooseRememberedAdapter() {
    QStringList macs;
    for (int i = 0; i < ListBox1->count(); ++i)
        macs.append(ListBox1->item(i)->text());
    ComboBox1->setCurrentIndex(ChooseAdapter(macs, controller_.Settings().rADAPTER_MAC));
    ComboBox1Change();
}

QString TMainForm::ChosenMac() const {
    const QListWidgetItem* mac = ListBox1->item(ComboBox1->currentIndex());
    return mac ? mac->text() : QString();
}

void TMainForm::ComboBox1Change() {
    Label1->setText(kMacCaption + ChosenMac());
}

void TMainForm::Label1DblClick() {
    QGuiApplication::clipboard()->setText(ChosenMac().remove(u'-'));
}

void TMainForm::SpeedButton2Click() {
    OpenUrl(QUrl(QStringLiteral("http://") + DomainEdit->text().trimmed()));
}

void TMainForm::FolderButtonClick() {
    OpenUrl(QUrl::fromLocalFile(QDir::currentPath()));
}

void TMainForm::StartUpChkClick() {
    if (AboutBox) // the identity is known only after start-up
        controller_.ApplyStartupEntry(StartUpChk->isChecked());
}

SipAccount TMainForm::AccountFromBoxes() const {
    SipAccount account = controller_.StoredAccount();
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
    if (controller_.IsConnected())
        LogoutBtnClick();
    else
        LoginBtnClick();
}

void TMainForm::Button1Click() {
    // An address the router cannot have is said beside the field; nothing is stored.
    const QString problem = RouterAddressProblem(DomainEdit->text());
    DomainProblem->setText(problem);
    DomainEdit->setStyleSheet(problem.isEmpty() ? QString()
                                                : QStringLiteral("border: 1px solid #b91c1c;"));
    if (!problem.isEmpty()) {
        DomainEdit->setFocus();
        return;
    }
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
    values.eventMode = EventMode->currentIndex();
    PutAway();
    controller_.Store(values);
}

void TMainForm::Button2Click() {
    DomainProblem->clear();
    DomainEdit->setStyleSheet(QString());
    FillControls();
    ChooseRememberedAdapter();
    PutAway();
}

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
    controller_.Discard();
    StartUpChkClick();
    close();
}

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
    const QString importer = ImporterPath();
    if (importer.isEmpty() || !StartProgram(importer, {}, QDir::currentPath()))
        qCWarning(lcWindow).noquote() << "cannot start PhonebookPull";
}

void TMainForm::N3Click() {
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
    LoginBtn->setEnabled(!connected);
    LogoutBtn->setEnabled(connected);
    N1->setText(connected ? QStringLiteral("切断") : QStringLiteral("接続"));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A quit signal that comes while the question is open ends the program all the same.
    if (!ending_ && controller_.IsConnected() &&
        !dialogs.confirm(QStringLiteral("終了してもよろしいですか？")) && !ending_) {
        event->ignore();
        return;
    }
    event->accept();
    controller_.Quit();
}

void TMainForm::EndWithoutQuestion() {
    ending_ = true;
    // An open dialog or question gives way; if it was the close question, the close it belongs
    // to goes on (see closeEvent), and this close is one too many and does nothing.
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    close();
}
