#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RingWatchController;
struct MailSettings;

// The e-mail settings dialog "メール情報": address, server, port, authentication, account,
// password and the message template, with a test mail (its result comes as the controller's
// message).
class TeMailForm : public QDialog {
    Q_OBJECT
public:
    explicit TeMailForm(RingWatchController& controller, QWidget* parent = nullptr);

    QLineEdit *atesaki = nullptr, *smtp_server = nullptr, *port = nullptr, *account = nullptr,
              *password = nullptr;
    QCheckBox* auth_chk = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
    QPushButton* Button3 = nullptr; // キャンセル

    void FormCreate();
    void Button1Click(); // 登録
    void Button2Click(); // テストメール

private:
    MailSettings Connection() const;

    RingWatchController& controller_;
};
