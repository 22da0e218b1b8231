/*
 * Shows the mail settings in a dialog with fixed positions and moves them between its fields and
 * the shared TDM object. The constructor builds the controls and then lets FormCreate fill them
 * from TDM. Button1Click stores everything, saves and closes; Button2Click stores the connection
 * fields, saves, sends a trial mail through the function it was given and stays open. The TDM
 * object is held by reference and must outlive the dialog.
 */
#include "monitor/shell/mailform.h"

#include "common/textfile.h"
#include "monitor/shell/settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The parent owns the label, so callers may ignore the returned pointer.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry, bool red = false) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    if (red)
        label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    return edit;
}

} // namespace

// Sending and reporting come in as functions, so the dialog itself knows nothing of mail transport
// or of how a message is shown. Both are called without a test and must not be empty.
TeMailForm::TeMailForm(TDM& dm, Sender send, Notifier notify, QWidget* parent)
    : QDialog(parent), dm_(dm), send_(std::move(send)), notify_(std::move(notify)) {
    setWindowTitle(QStringLiteral("メール情報"));
    // There is no layout: each control has absolute coordinates that fit this size, so size and
    // coordinates have to change together.
    setFixedSize(432, 403);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    MakeLabel(this, QStringLiteral("メールで着信を要らせます。"), {12, 8, 400, 20});
    MakeLabel(this, QStringLiteral("宛先"), {12, 36, 90, 22});
    atesaki = MakeEdit(this, {104, 36, 316, 22});
    MakeLabel(this, QStringLiteral("SMTPサーバ"), {12, 64, 90, 22});
    smtp_server = MakeEdit(this, {104, 64, 200, 22});
    MakeLabel(this, QStringLiteral("SMTPﾎﾟｰﾄ"), {312, 64, 56, 22});
    port = MakeEdit(this, {370, 64, 50, 22});
    auth_chk = new QCheckBox(QStringLiteral("Auth認証を行う"), this);
    auth_chk->setGeometry(104, 92, 200, 22);
    MakeLabel(this, QStringLiteral("アカウント"), {12, 120, 90, 22});
    account = MakeEdit(this, {104, 120, 200, 22});
    MakeLabel(this, QStringLiteral("パスワード"), {12, 148, 90, 22});
    password = MakeEdit(this, {104, 148, 200, 22});
    password->setEchoMode(QLineEdit::Password);

    MakeLabel(this, QStringLiteral("メッセージ"), {12, 178, 90, 22});
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(12, 200, 300, 150);
    const struct {
        const char* legend;
        const char* placeholder;
    } legends[] = {{"自番号", "[MyNo]"},
                   {"相手番号", "[GetNo]"},
                   {"相手番号", "[GetUser]"},
                   {"日時", "[DateTime]"}};
    // One row per placeholder, 22 pixels apart: the last, i = 3, lies at y = 204 + 66 = 270,
    // beside the message box. The placeholder column ends at 372 + 60 = 432, exactly the dialog's
    // width. The labels are for reading only; a click on them does nothing.
    for (int i = 0; i < 4; ++i) {
        MakeLabel(this, QString::fromUtf8(legends[i].legend), {320, 204 + i * 22, 50, 20}, true);
        MakeLabel(this, QString::fromUtf8(legends[i].placeholder), {372, 204 + i * 22, 60, 20},
                  true);
    }

    Button1 = new QPushButton(QStringLiteral("登録"), this);
    Button1->setGeometry(220, 364, 96, 28);
    Button2 = new QPushButton(QStringLiteral("テストメール"), this);
    Button2->setGeometry(324, 364, 96, 28);
    connect(Button1, &QPushButton::clicked, this, &TeMailForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TeMailForm::Button2Click);

    // Must come last, because it writes into the controls made above.
    FormCreate();
}

void TeMailForm::FormCreate() {
    atesaki->setText(dm_.rEMAIL);
    smtp_server->setText(dm_.rSMTPSV);
    port->setText(dm_.rSMTPPORT);
    auth_chk->setChecked(dm_.rSMTPAUTH);
    account->setText(dm_.rSMTPACCOUNT);
    password->setText(dm_.rSMTPPASSWD);
    // The template is kept in TDM with CR LF line ends and shown with plain LF; Button1Click
    // converts it back.
    Memo1->setPlainText(SplitTextLines(dm_.rSMTPMESS).join(u'\n'));
}

// Shared by both buttons. The message template is not part of it and is stored by Button1Click
// alone.
void TeMailForm::StoreConnection() {
    dm_.rEMAIL = atesaki->text();
    dm_.rSMTPSV = smtp_server->text();
    dm_.rSMTPPORT = port->text();
    dm_.rSMTPAUTH = auth_chk->isChecked();
    dm_.rSMTPACCOUNT = account->text();
    dm_.rSMTPPASSWD = password->text();
}

void TeMailForm::Button1Click() {
    StoreConnection();
    dm_.rSMTPMESS = SplitTextLines(Memo1->toPlainText()).join(QStringLiteral("\r\n"));
    dm_.RegSave();
    accept();
}

// The sender receives just two numbers, so address, server and login have to be in TDM before it
// is called. They are saved at this point and stay saved even if the dialog is then closed without
// Button1.
void TeMailForm::Button2Click() {
    StoreConnection();
    dm_.RegSave();
    // Fixed sample values, the first passed as getNo and the second as myNo.
    if (send_(QStringLiteral("00000000000"), QStringLiteral("9999999999")))
        notify_(QStringLiteral("【 OK!! 】着信連絡メールを送信しました"));
    else
        notify_(QStringLiteral("【Error!】着信連絡メールの送信に失敗しました"));
}
