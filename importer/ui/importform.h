#pragma once

#include "common/worker.h"
#include "importer/export/contactexport.h"
#include "importer/session/sourcechoice.h"
#include "importer/sources/importersettings.h"

#include <QDomDocument>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ConsentWait;
class QStackedWidget;
class QToolButton;
class TGoogleOAuth20;
struct CardDavBook;
struct ContactFetch;
struct SignInGrant;

namespace phonebookpull {

// PhonebookPull's window: choose where the contacts come from (the provider's feed with a
// pasted code, a vCard file, a CardDAV address book), choose the format, import. For the feed:
// ask for permission in the browser (its address also shown to copy) and paste the code. After
// an import it says how much it wrote and closes; after a failure it stays, saying what to do.
// Reading and requests run on a worker: the window stays responsive, says how far it got, and
// キャンセル stops the import (the whole import also ends by the settings' time-out). The
// chosen source and its details are remembered for the next start.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(ImporterSettings settings, QWidget* parent = nullptr);
    ~TForm1() override;

    QComboBox* SourceBox = nullptr; // 取り込み元, in the order of ContactSource
    QStackedWidget* SourcePages = nullptr;
    QLineEdit* VCardEdit = nullptr;
    QToolButton* BrowseButton = nullptr; // 参照…
    QLineEdit* ServerEdit = nullptr;
    QLineEdit* UserEdit = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QComboBox* BookBox = nullptr;           // the address books found; data: their addresses
    QToolButton* FindBooksButton = nullptr; // 探す
    QLabel* SignInLabel = nullptr;          // whether an account is signed in
    QLineEdit* SignInUrlEdit = nullptr;     // the sign-in page's address, to copy
    QToolButton* SignInCopyButton = nullptr;
    QToolButton* ForgetButton = nullptr; // このアカウントを忘れる
    QToolButton* SpeedButton1 = nullptr; // 許可をリクエスト
    QLineEdit* ConsentEdit = nullptr;    // the consent page's address, to copy
    QToolButton* CopyButton = nullptr;   // コピー
    QLineEdit* CodeEdit = nullptr;
    QComboBox* ComboBox1 = nullptr; // 出力形式
    QPushButton* Button1 = nullptr; // 取り込み
    QPushButton* Button2 = nullptr; // キャンセル: stops a running import, else closes
    QLabel* StatusLabel = nullptr;  // what the import is doing
    QDomDocument XMLDocument1;

    // The plain message box (the "Error: " messages) and the error box (parse and file
    // errors); tests put recorders in their place, and a chooser in place of the file dialog.
    std::function<void(const QString&)> showMessage;
    std::function<void(const QString&)> showError;
    std::function<QString()> chooseVCardFile;

    void FormCreate();
    void SpeedButton1Click();
    void CopyButtonClick();
    void Button1Click();
    void Button2Click();
    void BrowseButtonClick();
    void FindBooksButtonClick();
    void ForgetButtonClick();
    bool HasClient() const { return GOauth != nullptr; }
    bool Importing() const { return importing_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct FetchResult;
    ContactSource Source() const;
    void ImportFeed();
    // A vCard file or a CardDAV book read on the worker; findOnly: list the books only.
    void ImportContacts(bool findOnly);
    void ContactsFetched(const ContactFetch& result, bool findOnly);
    void ShowBooks(const QList<CardDavBook>& books);
    // Writes the contacts in the chosen format, says what was written and closes.
    void ExportContactList(const QList<Contact>& contacts);
    // Keeps what the file held before as <name>.bak.
    bool KeepBackup(const QString& fileName, QString* error);
    void RememberChoice();
    // The browser sign-in: a kept refresh token first, else the consent page in the browser
    // with the code coming back to a loopback listener.
    void ImportSignedIn();
    void StartConsent();
    void RunSignedIn(const SignInGrant& grant);
    void SignedInFetched(const ContactFetch& result);
    void ShowSignInState();
    QString ChosenFileName() const;
    // The token and the feed have come (or not): show why, or write the chosen file.
    void Fetched(const FetchResult& result);
    void Export(const QByteArray& feed);
    // Writes one output file, keeping the one it replaces as <name>.bak; count: what it holds.
    bool WriteOutput(const QString& fileName, int* count, QString* error);
    void ShowImporting(bool importing);
    // The settings are complete, or the user is told which one is missing.
    bool SettingsComplete();

    ImporterSettings settings_;
    SourceChoice choice_;
    ConsentWait* consent_ = nullptr; // the browser's answer, while it is awaited
    std::unique_ptr<TGoogleOAuth20> GOauth;
    bool importing_ = false;
    bool cancelRequested_ = false; // キャンセル pressed while the worker runs
    // Declared after the client it uses, so that it ends (and waits for its job) first.
    SerialWorker worker_{QStringLiteral("import")};
};

} // namespace phonebookpull
