#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDM;

// The e-mail settings dialog "メール情報": address, server, port, authentication, account,
// password and the message template, with a test mail.
class TeMailForm : public QDialog {
    Q_OBJECT
public:
    using Sender = std::function<bool(const QString& getNo, const QString& myNo)>;
    using Notifier = std::function<void(const QString& text)>;

    TeMailForm(TDM& dm, Sender send, Notifier notify, QWidget* parent = nullptr);

    QLineEdit *atesaki = nullptr, *smtp_server = nullptr, *port = nullptr, *account = nullptr,
              *password = nullptr;
    QCheckBox* auth_chk = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;

    void FormCreate();
    void Button1Click(); // 登録
    void Button2Click(); // テストメール

private:
    void StoreConnection();

    TDM& dm_;
    Sender send_;
    Notifier notify_;
};
