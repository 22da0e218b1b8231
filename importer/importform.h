#pragma once

#include "common/worker.h"
#include "importer/importersettings.h"

#include <QDomDocument>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TGoogleOAuth20;

namespace phonebookpull {

// PhonebookPull's window: ask for permission in the browser (its address also shown to copy),
// paste the code, choose the format, import. After an import it says how much it wrote and
// closes; after a failure it stays, saying what to do. The requests run on a worker: the window
// stays responsive, says that it imports, and キャンセル stops the import (the whole import
// also ends by the settings' time-out).
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(ImporterSettings settings, QWidget* parent = nullptr);
    ~TForm1() override;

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
    // errors); tests put recorders in their place.
    std::function<void(const QString&)> showMessage;
    std::function<void(const QString&)> showError;

    void FormCreate();
    void SpeedButton1Click();
    void CopyButtonClick();
    void Button1Click();
    void Button2Click();
    bool HasClient() const { return GOauth != nullptr; }
    bool Importing() const { return importing_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct FetchResult;
    // The token and the feed have come (or not): show why, or write the chosen file.
    void Fetched(const FetchResult& result);
    void Export(const QByteArray& feed);
    // Writes one output file, keeping the one it replaces as <name>.bak; count: what it holds.
    bool WriteOutput(const QString& fileName, int* count, QString* error);
    void ShowImporting(bool importing);
    // The settings are complete, or the user is told which one is missing.
    bool SettingsComplete();

    ImporterSettings settings_;
    std::unique_ptr<TGoogleOAuth20> GOauth;
    bool importing_ = false;
    // Declared after the client it uses, so that it ends (and waits for its job) first.
    SerialWorker worker_{QStringLiteral("import")};
};

} // namespace phonebookpull
