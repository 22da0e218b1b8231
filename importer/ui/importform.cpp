#include "importer/ui/importform.h"

#include "common/textfile.h"
#include "importer/export/phonelist.h"
#include "importer/sources/consentwait.h"
#include "importer/sources/contactsource.h"
#include "importer/sources/feedmodel.h"
#include "importer/sources/googleoauth.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextStream>
#include <QToolButton>

namespace {

template <typename T> T* Place(T* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The feed document as the DOM saves it, replacing the file whole.
bool SaveDocument(const QDomDocument& document, const QString& fileName, QString* error) {
    return WriteFileAtomically(fileName, document.toByteArray(1), error);
}

} // namespace

namespace phonebookpull {

TForm1::TForm1(ImporterSettings settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
    setWindowTitle(QStringLiteral("PhonebookPull"));
    setFixedSize(267, 241);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Place(new QLabel(QStringLiteral("取り込み元"), this), 8, 12, 60, 20);
    SourceBox = Place(new QComboBox(this), 72, 10, 177, 21);
    SourceBox->addItems({QStringLiteral("Google（コードを貼り付け）"),
                         QStringLiteral("vCard ファイル"), QStringLiteral("CardDAV"),
                         QStringLiteral("Google（サインイン）")});
    SourcePages = Place(new QStackedWidget(this), 0, 36, 267, 110);

    // The provider's feed: permission in the browser, the code pasted.
    auto* feedPage = new QWidget(SourcePages);
    Place(new QLabel(QStringLiteral("承認"), feedPage), 8, 3, 60, 20);
    SpeedButton1 = Place(new QToolButton(feedPage), 72, 0, 177, 22);
    SpeedButton1->setText(QStringLiteral("許可をリクエスト"));
    Place(new QLabel(QStringLiteral("アドレス"), feedPage), 8, 27, 60, 20);
    ConsentEdit = Place(new QLineEdit(feedPage), 72, 26, 127, 21);
    ConsentEdit->setReadOnly(true);
    ConsentEdit->setPlaceholderText(QStringLiteral("許可のページ"));
    CopyButton = Place(new QToolButton(feedPage), 203, 26, 46, 21);
    CopyButton->setText(QStringLiteral("コピー"));
    CopyButton->setEnabled(false);
    Place(new QLabel(QStringLiteral("コード"), feedPage), 8, 55, 60, 20);
    CodeEdit = Place(new QLineEdit(feedPage), 72, 54, 177, 21);
    SourcePages->addWidget(feedPage);

    auto* vcardPage = new QWidget(SourcePages);
    Place(new QLabel(QStringLiteral("ファイル"), vcardPage), 8, 3, 60, 20);
    VCardEdit = Place(new QLineEdit(vcardPage), 72, 1, 127, 21);
    VCardEdit->setPlaceholderText(QStringLiteral("連絡先.vcf"));
    BrowseButton = Place(new QToolButton(vcardPage), 203, 1, 46, 21);
    BrowseButton->setText(QStringLiteral("参照…"));
    SourcePages->addWidget(vcardPage);

    auto* cardDavPage = new QWidget(SourcePages);
    Place(new QLabel(QStringLiteral("サーバー"), cardDavPage), 8, 3, 60, 20);
    ServerEdit = Place(new QLineEdit(cardDavPage), 72, 1, 177, 21);
    ServerEdit->setPlaceholderText(QStringLiteral("https://"));
    Place(new QLabel(QStringLiteral("ユーザー"), cardDavPage), 8, 29, 60, 20);
    UserEdit = Place(new QLineEdit(cardDavPage), 72, 27, 177, 21);
    Place(new QLabel(QStringLiteral("パスワード"), cardDavPage), 8, 55, 60, 20);
    PasswordEdit = Place(new QLineEdit(cardDavPage), 72, 53, 177, 21);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setPlaceholderText(QStringLiteral("アプリ パスワード"));
    Place(new QLabel(QStringLiteral("アドレス帳"), cardDavPage), 8, 81, 60, 20);
    BookBox = Place(new QComboBox(cardDavPage), 72, 79, 127, 21);
    FindBooksButton = Place(new QToolButton(cardDavPage), 203, 79, 46, 21);
    FindBooksButton->setText(QStringLiteral("探す"));
    SourcePages->addWidget(cardDavPage);

    auto* signInPage = new QWidget(SourcePages);
    SignInLabel = Place(new QLabel(signInPage), 8, 0, 251, 30);
    SignInLabel->setWordWrap(true);
    Place(new QLabel(QStringLiteral("アドレス"), signInPage), 8, 35, 60, 20);
    SignInUrlEdit = Place(new QLineEdit(signInPage), 72, 34, 127, 21);
    SignInUrlEdit->setReadOnly(true);
    SignInUrlEdit->setPlaceholderText(QStringLiteral("サインインのページ"));
    SignInCopyButton = Place(new QToolButton(signInPage), 203, 34, 46, 21);
    SignInCopyButton->setText(QStringLiteral("コピー"));
    SignInCopyButton->setEnabled(false);
    ForgetButton = Place(new QToolButton(signInPage), 72, 62, 177, 22);
    ForgetButton->setText(QStringLiteral("このアカウントを忘れる"));
    SourcePages->addWidget(signInPage);
    consent_ = new ConsentWait(this);
    connect(consent_, &ConsentWait::Granted, this, &TForm1::RunSignedIn);
    connect(consent_, &ConsentWait::Failed, this, [this](const QString& reason) {
        ShowImporting(false);
        StatusLabel->setText(reason);
        showError(reason);
    });

    Place(new QLabel(QStringLiteral("出力形式"), this), 8, 153, 60, 20);
    ComboBox1 = Place(new QComboBox(this), 72, 152, 177, 21);
    ComboBox1->addItems({QStringLiteral("RingWatchアドレス帳"), QStringLiteral("XML"),
                         QStringLiteral("CSV"), QStringLiteral("TSV")});
    ComboBox1->setCurrentIndex(0);
    StatusLabel = Place(new QLabel(this), 8, 176, 251, 30);
    StatusLabel->setWordWrap(true);
    Button1 = Place(new QPushButton(QStringLiteral("取り込み"), this), 8, 208, 75, 25);
    Button2 = Place(new QPushButton(QStringLiteral("キャンセル"), this), 174, 208, 75, 25);
    connect(SourceBox, &QComboBox::currentIndexChanged, SourcePages,
            &QStackedWidget::setCurrentIndex);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(CopyButton, &QToolButton::clicked, this, &TForm1::CopyButtonClick);
    connect(BrowseButton, &QToolButton::clicked, this, &TForm1::BrowseButtonClick);
    connect(FindBooksButton, &QToolButton::clicked, this, &TForm1::FindBooksButtonClick);
    connect(ForgetButton, &QToolButton::clicked, this, &TForm1::ForgetButtonClick);
    connect(SignInCopyButton, &QToolButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(SignInUrlEdit->text());
        StatusLabel->setText(
            QStringLiteral("アドレスをコピーしました。ブラウザに貼り付けてください。"));
    });
    // A book belongs to its server and user: another server or user must be searched again.
    for (QLineEdit* edit : {ServerEdit, UserEdit})
        connect(edit, &QLineEdit::textEdited, BookBox, &QComboBox::clear);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    // What was chosen last time; a password that no longer opens is typed again.
    choice_ = SourceChoice::Load();
    VCardEdit->setText(choice_.vcardFile);
    ServerEdit->setText(choice_.cardDavServer);
    UserEdit->setText(choice_.cardDavUser);
    PasswordEdit->setText(choice_.cardDavPassword);
    if (!choice_.cardDavBook.isEmpty())
        BookBox->addItem(choice_.cardDavBookName.isEmpty() ? choice_.cardDavBook
                                                           : choice_.cardDavBookName,
                         choice_.cardDavBook);
    SourceBox->setCurrentIndex(int(choice_.source));
    ShowSignInState();

    showMessage = [this](const QString& text) {
        QMessageBox::information(this, windowTitle(), text);
    };
    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    chooseVCardFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("vCard ファイル"), VCardEdit->text(),
            QStringLiteral("vCard (*.vcf *.vcard);;すべてのファイル (*)"));
    };
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    GOauth = std::make_unique<TGoogleOAuth20>(settings_,
                                              [this](const QString& text) { showMessage(text); });
}

bool TForm1::SettingsComplete() {
    const QString missing = settings_.MissingSetting();
    if (missing.isEmpty())
        return true;
    showError(
        QStringLiteral("設定 %1 がありません (%2)").arg(missing, ImporterSettings::FilePath()));
    return false;
}

void TForm1::SpeedButton1Click() {
    if (!GOauth || !SettingsComplete())
        return;
    // Shown in any case: the browser may open on another screen, or not at all.
    ConsentEdit->setText(GOauth->AuthorizationUrl());
    ConsentEdit->setCursorPosition(0);
    CopyButton->setEnabled(true);
    StatusLabel->setText(
        GOauth->Authorization()
            ? QStringLiteral("ブラウザで許可し、表示されたコードを貼り付けてください。")
            : QStringLiteral("ブラウザを開けませんでした。アドレスをコピーしてブラウザで開いて"
                             "ください。"));
}

void TForm1::CopyButtonClick() {
    QGuiApplication::clipboard()->setText(ConsentEdit->text());
    StatusLabel->setText(
        QStringLiteral("アドレスをコピーしました。ブラウザに貼り付けてください。"));
}

// What the worker brings back: whether the token and the feed came, the feed, the "Error: "
// messages said on the way, and whether the user stopped it.
struct TForm1::FetchResult {
    bool ok = false;
    bool stopped = false;
    QByteArray feed;
    QStringList messages;
};

ContactSource TForm1::Source() const {
    return ContactSource(SourceBox->currentIndex());
}

void TForm1::Button1Click() {
    if (importing_)
        return;
    RememberChoice();
    if (Source() == ContactSource::GoogleCode)
        ImportFeed();
    else if (Source() == ContactSource::GoogleSignIn)
        ImportSignedIn();
    else
        ImportContacts(false);
}

void TForm1::ImportFeed() {
    if (!GOauth || !SettingsComplete())
        return;
    ShowImporting(true);
    TGoogleOAuth20* client = GOauth.get(); // the window leaves it alone until the job is back
    const QString code = CodeEdit->text();
    const QDeadlineTimer deadline(qint64(settings_.TimeoutSec) * 1000);
    worker_.Run<FetchResult>(
        [client, code, deadline](const SerialWorker::StopFlag& stop) {
            FetchResult result;
            client->SetLimits(deadline, &stop);
            client->SetNotifier([&result](const QString& text) { result.messages.append(text); });
            // A code is good for one exchange: after a stopped import the token already in
            // hand is used again.
            result.ok = (client->HasAccessToken() || client->GetToken(code)) &&
                        client->GetAddressList(&result.feed);
            client->SetLimits(QDeadlineTimer::Forever, nullptr);
            result.stopped = stop && !result.ok; // a finished import is kept, cancel or not
            return result;
        },
        [this](const FetchResult& result) { Fetched(result); });
}

void TForm1::Fetched(const FetchResult& result) {
    ShowImporting(false);
    GOauth->SetNotifier([this](const QString& text) { showMessage(text); });
    if (result.stopped) {
        StatusLabel->setText(QStringLiteral("取り込みを中止しました"));
        return; // the window stays, with its client: the user may try again
    }
    QStringList messages = result.messages;
    // The window stays after a failure, with its client: the user is told what to do and tries
    // again (a token already in hand is used again).
    if (!result.ok) {
        const QString advice =
            GOauth->CodeRefused()
                ? QStringLiteral("コードが正しくないか、期限が切れています。"
                                 "「許可をリクエスト」で新しいコードを受け取り、貼り付けてから"
                                 "「取り込み」を押してください。")
                : QStringLiteral("取り込めませんでした。ネットワークと設定を確かめて、もう一度"
                                 "「取り込み」を押してください。");
        if (!messages.isEmpty())
            messages.last() += QStringLiteral("\n\n") + advice;
        StatusLabel->setText(advice);
        if (GOauth->CodeRefused()) {
            CodeEdit->selectAll();
            CodeEdit->setFocus();
        }
    }
    for (const QString& text : messages)
        showMessage(text);
    if (result.ok)
        Export(result.feed);
}

QString TForm1::ChosenFileName() const {
    static const char* const kFiles[] = {"address.lst", "address.xml", "address.csv",
                                         "address.tsv"};
    const int format = ComboBox1->currentIndex();
    return format < 0 || format > 3 ? QString() : QLatin1String(kFiles[format]);
}

void TForm1::Export(const QByteArray& feed) {
    const QString fileName = ChosenFileName();
    if (fileName.isEmpty())
        return;
    // A parse or file error keeps the window open with its client and tokens.
    QString error;
    int count = 0;
    if (!LoadFeedDocument(feed, &XMLDocument1, &error) || !WriteOutput(fileName, &count, &error)) {
        showError(error);
        return;
    }
    QString done = QStringLiteral("%1 に %2 件書き込みました。").arg(fileName).arg(count);
    if (QFile::exists(fileName + QStringLiteral(".bak")))
        done += QStringLiteral("\n前のファイルは %1.bak に残してあります。").arg(fileName);
    showMessage(done);
    GOauth.reset();
    close();
}

bool TForm1::KeepBackup(const QString& fileName, QString* error) {
    // What the file held before is kept: a wrong account's contacts must not cost the old book.
    const QString backup = fileName + QStringLiteral(".bak");
    if (!QFileInfo(fileName).isFile())
        return true;
    QFile::remove(backup);
    if (QFile::copy(fileName, backup))
        return true;
    *error = QStringLiteral("%1 を %2 に残せなかったので、書き込みを取りやめました。")
                 .arg(fileName, backup);
    return false;
}

bool TForm1::WriteOutput(const QString& fileName, int* count, QString* error) {
    const int format = ComboBox1->currentIndex();
    if (format == 1) { // the feed itself
        const std::optional<TXMLFeedType> parsed = GetFeed(XMLDocument1, error);
        if (!parsed)
            return false;
        *count = parsed->Entry().Count();
    }
    if (!KeepBackup(fileName, error))
        return false;
    if (format == 1)
        return SaveDocument(XMLDocument1, fileName, error);
    return ExportPhoneList(XMLDocument1, format == 3 ? QStringLiteral("\t") : QStringLiteral(","),
                           fileName, error, count);
}

void TForm1::RememberChoice() {
    choice_.source = Source();
    choice_.vcardFile = VCardEdit->text();
    choice_.cardDavServer = ServerEdit->text().trimmed();
    choice_.cardDavUser = UserEdit->text();
    choice_.cardDavPassword = PasswordEdit->text();
    choice_.cardDavBook = BookBox->currentData().toString();
    choice_.cardDavBookName = BookBox->currentText();
    QString error;
    if (!choice_.Save(&error))
        StatusLabel->setText(error); // the import goes on; only the memory of it is lost
}

void TForm1::BrowseButtonClick() {
    const QString chosen = chooseVCardFile();
    if (!chosen.isEmpty())
        VCardEdit->setText(chosen);
}

void TForm1::FindBooksButtonClick() {
    if (importing_)
        return;
    RememberChoice();
    ImportContacts(true);
}

void TForm1::ImportContacts(bool findOnly) {
    const ContactSource source = Source();
    CardDavAccount account{ServerEdit->text().trimmed(), UserEdit->text(), PasswordEdit->text(),
                           QString(), settings_.CaFile};
    if (source == ContactSource::CardDav) {
        const char16_t* missing = account.server.isEmpty()     ? u"サーバーのアドレス"
                                  : account.user.isEmpty()     ? u"ユーザー名"
                                  : account.password.isEmpty() ? u"パスワード"
                                                               : nullptr;
        if (missing) {
            showError(QStringLiteral("%1を入れてください。").arg(QString::fromUtf16(missing)));
            return;
        }
    }
    ShowImporting(true);
    const QString path = VCardEdit->text();
    const QString book = findOnly ? QString() : BookBox->currentData().toString();
    const QDeadlineTimer deadline(qint64(settings_.TimeoutSec) * 1000);
    // Progress comes from the worker; the label is set on the window's thread.
    auto progress = [this](int received) {
        QMetaObject::invokeMethod(
            this,
            [this, received] {
                if (importing_)
                    StatusLabel->setText(
                        QStringLiteral("取り込み中… %1 件（キャンセルで中止します）")
                            .arg(received));
            },
            Qt::QueuedConnection);
    };
    worker_.Run<ContactFetch>(
        [source, account, path, book, deadline, progress,
         findOnly](const SerialWorker::StopFlag& stop) {
            if (source == ContactSource::VCardFile)
                return ReadVCardFile(path);
            const FetchLimits limits{deadline, &stop, progress};
            if (!book.isEmpty())
                return FetchCardDavBook(account, book, limits);
            ContactFetch found = FindCardDavBooks(account, limits);
            // With one address book there is nothing to choose: it is read at once.
            if (!found.ok || found.books.size() != 1 || findOnly)
                return found;
            ContactFetch read = FetchCardDavBook(account, found.books.first().url, limits);
            read.books = found.books;
            return read;
        },
        [this, findOnly](const ContactFetch& result) { ContactsFetched(result, findOnly); });
}

void TForm1::ShowBooks(const QList<CardDavBook>& books) {
    const QString chosen = BookBox->currentData().toString();
    BookBox->clear();
    for (const CardDavBook& book : books)
        BookBox->addItem(book.displayName.isEmpty() ? book.url : book.displayName, book.url);
    const int keep = BookBox->findData(chosen);
    BookBox->setCurrentIndex(keep >= 0 ? keep : 0);
}

void TForm1::ContactsFetched(const ContactFetch& result, bool findOnly) {
    ShowImporting(false);
    if (result.stopped) {
        StatusLabel->setText(QStringLiteral("取り込みを中止しました"));
        return;
    }
    if (!result.ok) {
        StatusLabel->setText(result.error);
        showError(result.error);
        return;
    }
    if (!result.books.isEmpty())
        ShowBooks(result.books);
    if (findOnly || (result.contacts.isEmpty() && result.books.size() > 1)) {
        RememberChoice();
        StatusLabel->setText(
            QStringLiteral("アドレス帳が %1 冊見つかりました。選んでから「取り込み」を押して"
                           "ください。")
                .arg(result.books.size()));
        return;
    }
    RememberChoice();
    ExportContactList(result.contacts);
}

void TForm1::ExportContactList(const QList<Contact>& contacts) {
    const QString fileName = ChosenFileName();
    if (fileName.isEmpty())
        return;
    static const ListFormat kFormats[] = {ListFormat::AddressBook, ListFormat::Xml, ListFormat::Csv,
                                          ListFormat::Tsv};
    QString error;
    ContactExportSummary summary;
    // Nothing to write keeps the old file: an empty book must not cost the one in use.
    ContactListLines(contacts, QStringLiteral(","), &summary);
    if (summary.numbers == 0) {
        error = QStringLiteral("電話番号のある連絡先が見つからなかったので、%1 は書き換えません"
                               "でした。")
                    .arg(fileName);
        if (!contacts.isEmpty())
            error += summary.Text(fileName).section(u'\n', 1);
        StatusLabel->setText(error);
        showError(error);
        return;
    }
    if (!KeepBackup(fileName, &error) ||
        !ExportContacts(contacts, kFormats[ComboBox1->currentIndex()], fileName, &error,
                        &summary)) {
        showError(error);
        return;
    }
    QString done = summary.Text(fileName);
    if (QFile::exists(fileName + QStringLiteral(".bak")))
        done += QStringLiteral("\n前のファイルは %1.bak に残してあります。").arg(fileName);
    showMessage(done);
    close();
}

void TForm1::ShowSignInState() {
    const bool signedIn = !choice_.signInRefreshToken.isEmpty();
    SignInLabel->setText(signedIn
                             ? QStringLiteral("サインイン済みです。「取り込み」で連絡先を"
                                              "読み直します（同意は要りません）。")
                             : QStringLiteral("「取り込み」でブラウザが開きます。サインインして"
                                              "連絡先へのアクセスを許可してください。"));
    ForgetButton->setEnabled(signedIn && !importing_);
}

void TForm1::ForgetButtonClick() {
    choice_.signInRefreshToken.clear();
    RememberChoice();
    ShowSignInState();
    StatusLabel->setText(
        QStringLiteral("アカウントを忘れました。次の取り込みでサインインします。"));
}

void TForm1::ImportSignedIn() {
    for (const QString* value :
         {&settings_.ClientId, &settings_.ClientSecret, &settings_.SignInAuthorizationEndpoint,
          &settings_.SignInTokenEndpoint, &settings_.SignInCardDavUrl})
        if (value->isEmpty()) {
            showError(QStringLiteral("サインインの設定が足りません（%1）。ClientId と "
                                     "ClientSecret を設定してください。")
                          .arg(ImporterSettings::FilePath()));
            return;
        }
    ShowImporting(true);
    if (choice_.signInRefreshToken.isEmpty())
        StartConsent();
    else
        RunSignedIn(SignInGrant{choice_.signInRefreshToken, QString(), SignInAttempt()});
}

void TForm1::StartConsent() {
    bool opened = false;
    QString error;
    if (!consent_->Start(settings_, &opened, &error)) {
        ShowImporting(false);
        showError(error);
        return;
    }
    // The address is shown in any case: the browser may open on another screen, or not at all.
    SignInUrlEdit->setText(consent_->ConsentUrl().toString(QUrl::FullyEncoded));
    SignInUrlEdit->setCursorPosition(0);
    SignInCopyButton->setEnabled(true);
    StatusLabel->setText(
        opened
            ? QStringLiteral("ブラウザでサインインし、許可してください…（キャンセルで中止します）")
            : QStringLiteral("ブラウザを開けませんでした。上のアドレスをコピーしてブラウザで開き、"
                             "許可してください。"));
}

void TForm1::RunSignedIn(const SignInGrant& grant) {
    const ImporterSettings settings = settings_;
    const QDeadlineTimer deadline(qint64(settings_.TimeoutSec) * 1000);
    worker_.Run<ContactFetch>(
        [settings, grant, deadline](const SerialWorker::StopFlag& stop) {
            return FetchSignedInContacts(settings, grant, FetchLimits{deadline, &stop, {}});
        },
        [this](const ContactFetch& result) { SignedInFetched(result); });
}

void TForm1::SignedInFetched(const ContactFetch& result) {
    if (result.signInRefused) { // revoked or expired: the kept token goes, consent is asked
        choice_.signInRefreshToken.clear();
        RememberChoice();
        ShowSignInState();
        if (!cancelRequested_) {
            StartConsent();
            return;
        }
        ShowImporting(false); // the user stopped meanwhile: no browser opens
        StatusLabel->setText(QStringLiteral("取り込みを中止しました"));
        return;
    }
    if (!result.refreshToken.isEmpty()) {
        choice_.signInRefreshToken = result.refreshToken;
        RememberChoice();
    }
    ShowSignInState();
    ContactsFetched(result, false);
}

void TForm1::ShowImporting(bool importing) {
    importing_ = importing;
    cancelRequested_ = false;
    Button1->setEnabled(!importing);
    SpeedButton1->setEnabled(!importing);
    FindBooksButton->setEnabled(!importing);
    SourceBox->setEnabled(!importing);
    ForgetButton->setEnabled(!importing && !choice_.signInRefreshToken.isEmpty());
    StatusLabel->setText(importing ? QStringLiteral("取り込み中…（キャンセルで中止します）")
                                   : QString());
    if (importing)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::Button2Click() {
    if (importing_ && consent_->Waiting()) { // nothing runs on the worker yet
        consent_->Cancel();
        ShowImporting(false);
        StatusLabel->setText(QStringLiteral("取り込みを中止しました"));
        return;
    }
    if (importing_) {
        cancelRequested_ = true;
        worker_.Cancel(); // the requests give up within about a second
        StatusLabel->setText(QStringLiteral("中止しています…"));
        return;
    }
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    consent_->Cancel();
    if (importing_)
        worker_.Cancel();
    QWidget::closeEvent(event);
}

} // namespace phonebookpull
