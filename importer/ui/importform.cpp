#include "importer/ui/importform.h"

#include "importer/export/bookrecordfile.h"

#include <QIcon>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>

namespace {

// Hands back the same pointer with its own type, so a widget can be made, placed and stored in one
// expression.
template <typename T> T* Place(T* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

void Label(const char16_t* text, QWidget* parent, int top) {
    Place(new QLabel(QString::fromUtf16(text), parent), 8, top, 60, 20);
}

QToolButton* Button(const char16_t* text, QWidget* parent, QRect geometry) {
    auto* button = new QToolButton(parent);
    button->setGeometry(geometry);
    button->setText(QString::fromUtf16(text));
    return button;
}

// A read-only field holding a page's address, and its コピー button (nothing to copy yet).
QLineEdit* AddressField(QWidget* parent, int top, const char16_t* placeholder, QToolButton** copy) {
    Label(u"アドレス", parent, top + 1);
    auto* edit = Place(new QLineEdit(parent), 72, top, 127, 21);
    edit->setReadOnly(true);
    edit->setPlaceholderText(QString::fromUtf16(placeholder));
    *copy = Button(u"コピー", parent, {203, top, 46, 21});
    (*copy)->setEnabled(false);
    return edit;
}

} // namespace

// The icons are compiled into this static library; Qt's macro wants the global namespace.
static void RegisterProgramIcons() {
    Q_INIT_RESOURCE(programs);
}

namespace phonebookpull {

TForm1::TForm1(ImporterSettings settings, QWidget* parent)
    : QWidget(parent), session_(std::make_unique<ImportSession>(std::move(settings))) {
    RegisterProgramIcons();
    setWindowTitle(QStringLiteral("PhonebookPull"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/phonebookpull.svg")));
    setFixedSize(267, 333); // the status has four whole lines: an error's advice is never cut
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    BuildSourceChoice();
    BuildOutputRow();
    UseDesktopDialogs();
    OfferGoogleSources(session_->Settings());
    FormCreate();
}

// The Google sources need a client id of the user's own (see the README): without one they
// stay in the list, greyed, saying why, and the window opens on the vCard file instead.
void TForm1::OfferGoogleSources(const ImporterSettings& settings) {
    if (!settings.ClientId.isEmpty())
        return;
    auto* items = qobject_cast<QStandardItemModel*>(SourceBox->model());
    for (const ContactSource google : {ContactSource::GoogleCode, ContactSource::GoogleSignIn}) {
        QStandardItem* item = items->item(int(google));
        item->setText(item->text() + QStringLiteral(" — クライアント ID が未設定"));
        item->setToolTip(QStringLiteral("Google から取り込むには、PhonebookPull.conf に "
                                        "ClientId を設定してください（README を参照）。"));
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
}

void TForm1::BuildSourceChoice() {
    Label(u"取り込み元", this, 12);
    SourceBox = Place(new QComboBox(this), 72, 10, 177, 21);
    // CardDAV, for example, is entry 2: it shows the third page added below, and Request casts 2
    // to ContactSource.
    SourceBox->addItems({QStringLiteral("Google（コードを貼り付け）"),
                         QStringLiteral("vCard ファイル"), QStringLiteral("CardDAV"),
                         QStringLiteral("Google（サインイン）")});
    // Must exist before the page builders run, since they create their pages as its children. The
    // builders run from left to right, which settles the page numbers.
    SourcePages = Place(new QStackedWidget(this), 0, 36, 267, 110);
    for (QWidget* page : {BuildFeedPage(), BuildVCardPage(), BuildCardDavPage(), BuildSignInPage()})
        SourcePages->addWidget(page);
}

void TForm1::UseDesktopDialogs() {
    showMessage = [this](const QString& text) {
        QMessageBox::information(this, windowTitle(), text);
    };
    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    askPassword = [this](const QString& text) -> std::optional<QString> {
        bool ok = false;
        const QString password =
            QInputDialog::getText(this, windowTitle(), text, QLineEdit::Password, QString(), &ok);
        return ok && !password.isEmpty() ? std::optional<QString>(password) : std::nullopt;
    };
    askTrust = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::NoButton, this);
        QPushButton* trust =
            box.addButton(QStringLiteral("この証明書を信頼"), QMessageBox::AcceptRole);
        QPushButton* caFile =
            box.addButton(QStringLiteral("CA ファイルを選ぶ…"), QMessageBox::ActionRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == trust    ? TrustChoice::Trust
               : box.clickedButton() == caFile ? TrustChoice::ChooseCaFile
                                               : TrustChoice::Leave;
    };
    chooseCaFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("CA ファイル"), QString(),
            QStringLiteral("証明書 (*.pem *.crt *.cer);;すべてのファイル (*)"));
    };
    chooseVCardFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("vCard ファイル"), VCardEdit->text(),
            QStringLiteral("vCard (*.vcf *.vcard);;すべてのファイル (*)"));
    };
}

// Deleting session_ needs the complete ImportSession type, which is known here.
TForm1::~TForm1() = default;

// The provider's feed: permission in the browser, the code pasted.
QWidget* TForm1::BuildFeedPage() {
    auto* page = new QWidget(SourcePages);
    Label(u"承認", page, 3);
    SpeedButton1 = Button(u"許可をリクエスト", page, {72, 0, 177, 22});
    ConsentEdit = AddressField(page, 26, u"許可のページ", &CopyButton);
    Label(u"コード", page, 55);
    CodeEdit = Place(new QLineEdit(page), 72, 54, 177, 21);
    return page;
}

QWidget* TForm1::BuildVCardPage() {
    auto* page = new QWidget(SourcePages);
    Label(u"ファイル", page, 3);
    VCardEdit = Place(new QLineEdit(page), 72, 1, 127, 21);
    VCardEdit->setPlaceholderText(QStringLiteral("連絡先.vcf"));
    BrowseButton = Button(u"参照…", page, {203, 1, 46, 21});
    return page;
}

QWidget* TForm1::BuildCardDavPage() {
    auto* page = new QWidget(SourcePages);
    Label(u"サーバー", page, 3);
    ServerEdit = Place(new QLineEdit(page), 72, 1, 177, 21);
    ServerEdit->setPlaceholderText(QStringLiteral("https://"));
    Label(u"ユーザー", page, 29);
    UserEdit = Place(new QLineEdit(page), 72, 27, 177, 21);
    Label(u"パスワード", page, 55);
    PasswordEdit = Place(new QLineEdit(page), 72, 53, 177, 21);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setPlaceholderText(QStringLiteral("アプリ パスワード"));
    Label(u"アドレス帳", page, 81);
    // Starts empty and cannot be typed into. Entries come from ShowRemembered or ShowBooks, with
    // the name as text and the address as data; Request reads both.
    BookBox = Place(new QComboBox(page), 72, 79, 127, 21);
    FindBooksButton = Button(u"探す", page, {203, 79, 46, 21});
    return page;
}

QWidget* TForm1::BuildSignInPage() {
    auto* page = new QWidget(SourcePages);
    // Left without text here; ShowSignInState fills it, first from ShowRemembered.
    SignInLabel = Place(new QLabel(page), 8, 0, 251, 30);
    SignInLabel->setWordWrap(true);
    SignInUrlEdit = AddressField(page, 34, u"サインインのページ", &SignInCopyButton);
    ForgetButton = Button(u"このアカウントを忘れる", page, {72, 62, 177, 22});
    return page;
}

void TForm1::BuildOutputRow() {
    Label(u"出力形式", this, 153);
    ComboBox1 = Place(new QComboBox(this), 72, 152, 177, 21);
    ComboBox1->addItems({QStringLiteral("RingWatchアドレス帳"), QStringLiteral("XML"),
                         QStringLiteral("CSV"), QStringLiteral("TSV")});
    ComboBox1->setCurrentIndex(0);
    Label(u"中身", this, 177);
    BookLabel = Place(new QLabel(this), 72, 177, 177, 28);
    BookLabel->setWordWrap(true);
    BookLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ReplaceBox = Place(new QCheckBox(QStringLiteral("置き換える（ほかの行を残さない）"), this), 8,
                       206, 251, 20);
    StatusLabel = Place(new QLabel(this), 8, 228, 251, 70);
    StatusLabel->setWordWrap(true);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Button1 = Place(new QPushButton(QStringLiteral("取り込み"), this), 8, 300, 75, 25);
    Button2 = Place(new QPushButton(QStringLiteral("キャンセル"), this), 174, 300, 75, 25);
}

// Binding comes before restoring: the remembered source is set through SourceBox, and SourcePages
// follows only once the two are connected.
void TForm1::FormCreate() {
    BindWidgets();
    BindSession();
    ShowRemembered();
}

void TForm1::BindWidgets() {
    connect(SourceBox, &QComboBox::currentIndexChanged, SourcePages,
            &QStackedWidget::setCurrentIndex);
    // What was said of one source is not said of the next.
    connect(SourceBox, &QComboBox::currentIndexChanged, StatusLabel, &QLabel::clear);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(CopyButton, &QToolButton::clicked, this, &TForm1::CopyButtonClick);
    connect(SignInCopyButton, &QToolButton::clicked, this, [this] { Copy(SignInUrlEdit); });
    connect(BrowseButton, &QToolButton::clicked, this, &TForm1::BrowseButtonClick);
    connect(FindBooksButton, &QToolButton::clicked, this, &TForm1::FindBooksButtonClick);
    connect(ForgetButton, &QToolButton::clicked, this, &TForm1::ForgetButtonClick);
    // A book belongs to its server and user: another server or user must be searched again.
    for (QLineEdit* edit : {ServerEdit, UserEdit})
        connect(edit, &QLineEdit::textEdited, BookBox, &QComboBox::clear);
    // Only the address book keeps other lines; the other formats are always written whole.
    connect(ComboBox1, &QComboBox::currentIndexChanged, ReplaceBox,
            [this](int format) { ReplaceBox->setEnabled(format == int(ListFormat::AddressBook)); });
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

void TForm1::BindSession() {
    ImportSession* s = session_.get();
    connect(s, &ImportSession::busyChanged, this, &TForm1::ShowImporting);
    connect(s, &ImportSession::progress, StatusLabel, &QLabel::setText);
    connect(s, &ImportSession::consentPage, this, &TForm1::ShowConsentPage);
    connect(s, &ImportSession::booksFound, this, &TForm1::ShowBooks);
    connect(s, &ImportSession::signInChanged, this, &TForm1::ShowSignInState);
    connect(s, &ImportSession::notice, this, [this](const QString& text) { showMessage(text); });
    connect(s, &ImportSession::codeRefused, CodeEdit, [this] {
        CodeEdit->selectAll();
        CodeEdit->setFocus();
    });
    connect(s, &ImportSession::finished, this, &TForm1::Finished);
    connect(s, &ImportSession::failed, this, &TForm1::Failed);
    connect(s, &ImportSession::passwordAsked, this, &TForm1::AskPasswordFor);
    connect(s, &ImportSession::certificateAsked, this, &TForm1::AskTrust);
}

// What was chosen last time; a password that no longer opens is typed again.
void TForm1::ShowRemembered() {
    const SourceChoice& choice = session_->Remembered();
    VCardEdit->setText(choice.vcardFile);
    ServerEdit->setText(choice.cardDavServer);
    UserEdit->setText(choice.cardDavUser);
    PasswordEdit->setText(choice.cardDavPassword);
    if (!choice.cardDavBook.isEmpty())
        BookBox->addItem(choice.cardDavBookName.isEmpty() ? choice.cardDavBook
                                                          : choice.cardDavBookName,
                         choice.cardDavBook);
    const bool google =
        choice.source == ContactSource::GoogleCode || choice.source == ContactSource::GoogleSignIn;
    const bool offered = !google || !session_->Settings().ClientId.isEmpty();
    SourceBox->setCurrentIndex(int(offered ? choice.source : ContactSource::VCardFile));
    ShowSignInState(session_->SignedIn());
    ShowBookContents();
}

void TForm1::ShowBookContents() {
    const QString text = BookContentsText(OutputFileName(ListFormat::AddressBook));
    BookLabel->setText(text);
    BookLabel->setToolTip(text);
}

ImportRequest TForm1::Request() const {
    ImportRequest request;
    request.source = ContactSource(SourceBox->currentIndex());
    request.code = CodeEdit->text();
    request.vcardFile = VCardEdit->text();
    request.server = ServerEdit->text();
    request.user = UserEdit->text();
    request.password = PasswordEdit->text();
    request.book = BookBox->currentData().toString();
    request.bookName = BookBox->currentText();
    request.format = ListFormat(qBound(0, ComboBox1->currentIndex(), 3));
    request.replaceAll = ReplaceBox->isEnabled() && ReplaceBox->isChecked();
    return request;
}

void TForm1::SpeedButton1Click() {
    session_->RequestFeedConsent();
}

void TForm1::CopyButtonClick() {
    Copy(ConsentEdit);
}

void TForm1::Copy(const QLineEdit* address) {
    QGuiApplication::clipboard()->setText(address->text());
    StatusLabel->setText(
        QStringLiteral("アドレスをコピーしました。ブラウザに貼り付けてください。"));
}

void TForm1::Button1Click() {
    lastWasSearch_ = false;
    session_->Import(Request());
}

// While work is running the click cancels it and leaves the window open; a click when idle closes
// the window.
void TForm1::Button2Click() {
    if (session_->Busy())
        session_->Cancel();
    else
        close();
}

void TForm1::BrowseButtonClick() {
    // After a cancelled dialog the path already in the field stays.
    const QString chosen = chooseVCardFile();
    if (!chosen.isEmpty())
        VCardEdit->setText(chosen);
}

void TForm1::FindBooksButtonClick() {
    lastWasSearch_ = true;
    session_->FindBooks(Request());
}

// The password goes to the other server only when the user types it for that server.
void TForm1::AskPasswordFor(const QString& server, const QString& why) {
    const std::optional<QString> password =
        askPassword(why + QStringLiteral("\n%1 でのユーザー「%2」のパスワードを入力すると、そちらで"
                                         "続けます。")
                              .arg(server, UserEdit->text()));
    if (!password) {
        StatusLabel->setText(why);
        return;
    }
    ServerEdit->setText(server);
    PasswordEdit->setText(*password);
    BookBox->clear();
    RunAgain();
}

void TForm1::RunAgain() {
    lastWasSearch_ ? FindBooksButtonClick() : Button1Click();
}

// Never a silent skip of the check: the user compares the fingerprint with what the server's
// own screen shows, and trusts that certificate for that server only, or chooses a CA file.
void TForm1::AskTrust(const QString& server, const QString& fingerprint, const QString& why) {
    const QString text =
        QStringLiteral("%1\n\n%2 が示した証明書の SHA-256 フィンガープリント:\n%3\n\n"
                       "サーバーの管理画面に表示されるものと同じなら、この証明書を信頼できます"
                       "（このサーバーだけに使います）。認証局の CA ファイルがあれば、それを"
                       "選ぶこともできます。")
            .arg(why, server, fingerprint);
    switch (askTrust(text)) {
    case TrustChoice::Trust:
        if (session_->TrustCertificate())
            RunAgain();
        return;
    case TrustChoice::ChooseCaFile:
        if (const QString file = chooseCaFile(); !file.isEmpty()) {
            session_->UseCaFile(file);
            RunAgain();
            return;
        }
        break;
    case TrustChoice::Leave:
        break;
    }
    StatusLabel->setText(why);
}

void TForm1::ForgetButtonClick() {
    session_->ForgetAccount();
}

void TForm1::ShowImporting(bool importing) {
    // Button2 is left out on purpose: it has to stay usable to cancel.
    for (QWidget* control :
         std::initializer_list<QWidget*>{Button1, SpeedButton1, FindBooksButton, SourceBox})
        control->setEnabled(!importing);
    // Handled apart from the others because the end of an import may enable it only while an
    // account is signed in.
    ForgetButton->setEnabled(!importing && session_->SignedIn());
    // Override cursors are stacked, so each true must be followed by exactly one false; a second
    // true in a row would leave the busy cursor on after the work ends.
    if (importing)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::ShowConsentPage(ContactSource source, const QString& address) {
    // Any source other than GoogleCode lands on the sign-in page's field.
    const bool feed = source == ContactSource::GoogleCode;
    QLineEdit* edit = feed ? ConsentEdit : SignInUrlEdit;
    edit->setText(address);
    // The address is longer than the field; this shows its beginning instead of its end.
    edit->setCursorPosition(0);
    (feed ? CopyButton : SignInCopyButton)->setEnabled(true);
}

void TForm1::ShowBooks(const QList<CardDavBook>& books, const QString& chosen) {
    BookBox->clear();
    for (const CardDavBook& book : books)
        BookBox->addItem(book.displayName.isEmpty() ? book.url : book.displayName, book.url);
    // findData gives -1 when the chosen book is not in the new list, and the first book is taken
    // instead. With no books, index 0 selects nothing.
    BookBox->setCurrentIndex(std::max(0, BookBox->findData(chosen)));
}

void TForm1::ShowSignInState(bool signedIn) {
    SignInLabel->setText(signedIn
                             ? QStringLiteral("サインイン済みです。「取り込み」で連絡先を"
                                              "読み直します（同意は要りません）。")
                             : QStringLiteral("「取り込み」でブラウザが開きます。サインインして"
                                              "連絡先へのアクセスを許可してください。"));
    // Tests the same two conditions as ShowImporting, so the button ends up right whichever of the
    // two signals comes last.
    ForgetButton->setEnabled(signedIn && !session_->Busy());
}

void TForm1::Finished(const ImportOutcome& outcome) {
    if (outcome.kind != ImportOutcome::Kind::Written)
        return StatusLabel->setText(outcome.text);
    ShowBookContents();
    showMessage(outcome.text);
    close();
}

void TForm1::Failed(const QString& text, const QString& advice) {
    // Set before the error dialog, which blocks, so the advice is already visible behind it.
    // Either text may be empty, and its part is then skipped.
    if (!advice.isEmpty())
        StatusLabel->setText(advice);
    if (!text.isEmpty())
        showError(text);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing by Button2, by a written import or by the title bar passes through here, so the
    // session is told before the window goes.
    session_->Abandon();
    QWidget::closeEvent(event);
}

} // namespace phonebookpull
