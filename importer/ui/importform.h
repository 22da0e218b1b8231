#pragma once

#include "importer/session/importsession.h"
#include "importer/sources/importersettings.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace phonebookpull {

// PhonebookPull's window: choose where the contacts come from (the provider's feed with a
// pasted code, a vCard file, a CardDAV address book, the browser sign-in), choose the format,
// import. The window only shows and asks: its ImportSession does the import and says what to
// show. After an import it says how much it wrote and closes; after a failure it stays, saying
// what to do. While an import runs the window stays responsive and キャンセル stops it.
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
    QComboBox* ComboBox1 = nullptr;  // 出力形式
    QLabel* BookLabel = nullptr;     // what address.lst holds, by source
    QCheckBox* ReplaceBox = nullptr; // 置き換える: the address book becomes this import alone
    QPushButton* Button1 = nullptr;  // 取り込み
    QPushButton* Button2 = nullptr;  // キャンセル: stops a running import, else closes
    QLabel* StatusLabel = nullptr;   // what the import is doing

    // The plain message box (the "Error: " messages and what was written) and the error box;
    // tests put recorders in their place, and a chooser in place of the file dialog.
    std::function<void(const QString&)> showMessage;
    std::function<void(const QString&)> showError;
    std::function<QString()> chooseVCardFile;
    // Asks for a password with the text; nothing when the user declines.
    std::function<std::optional<QString>(const QString&)> askPassword;
    // A certificate that could not be verified: what the user chooses, and the CA file chosen.
    enum class TrustChoice { Trust, ChooseCaFile, Leave };
    std::function<TrustChoice(const QString&)> askTrust;
    std::function<QString()> chooseCaFile;

    // Binds the window to its session and shows what was chosen last time.
    void FormCreate();
    void SpeedButton1Click();
    void CopyButtonClick();
    void Button1Click();
    void Button2Click();
    void BrowseButtonClick();
    void FindBooksButtonClick();
    void ForgetButtonClick();
    bool HasClient() const { return session_->HasFeedClient(); }
    bool Importing() const { return session_->Busy(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildSourceChoice();
    QWidget* BuildFeedPage();
    QWidget* BuildVCardPage();
    QWidget* BuildCardDavPage();
    QWidget* BuildSignInPage();
    void BuildOutputRow();
    void UseDesktopDialogs();
    void BindWidgets();
    void BindSession();
    void ShowRemembered();
    void ShowBookContents();
    void OfferGoogleSources(const ImporterSettings& settings);
    // What the user filled in, for the session.
    ImportRequest Request() const;
    void Copy(const QLineEdit* address);
    void ShowImporting(bool importing);
    void ShowConsentPage(ContactSource source, const QString& address);
    void ShowBooks(const QList<CardDavBook>& books, const QString& chosen);
    void ShowSignInState(bool signedIn);
    void Finished(const ImportOutcome& outcome);
    void Failed(const QString& text, const QString& advice);
    void AskPasswordFor(const QString& server, const QString& why);
    void AskTrust(const QString& server, const QString& fingerprint, const QString& why);
    void RunAgain();

    std::unique_ptr<ImportSession> session_;
    bool lastWasSearch_ = false; // 探す, else 取り込み: what runs again with another server
};

} // namespace phonebookpull
