#include "monitor/ui/mailform.h"

#include "common/textfile.h"
#include "monitor/app/controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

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

TeMailForm::TeMailForm(RingWatchController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
    setWindowTitle(QStringLiteral("メール情報"));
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
    for (int i = 0; i < 4; ++i) {
        // The placeholder whole, 8 px from the edge ("[DateTime]" is the widest).
        MakeLabel(this, QString::fromUtf8(legends[i].legend), {318, 204 + i * 22, 50, 20}, true);
        MakeLabel(this, QString::fromUtf8(legends[i].placeholder), {360, 204 + i * 22, 64, 20},
                  true);
    }

    Button3 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button3->setGeometry(116, 364, 96, 28);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    Button1 = new QPushButton(QStringLiteral("登録"), this);
    Button1->setGeometry(220, 364, 96, 28);
    Button2 = new QPushButton(QStringLiteral("テストメール"), this);
    Button2->setGeometry(324, 364, 96, 28);
    connect(Button1, &QPushButton::clicked, this, &TeMailForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TeMailForm::Button2Click);

    FormCreate();
}

void TeMailForm::FormCreate() {
    const TDM& dm = controller_.Settings();
    atesaki->setText(dm.rEMAIL);
    smtp_server->setText(dm.rSMTPSV);
    port->setText(dm.rSMTPPORT);
    auth_chk->setChecked(dm.rSMTPAUTH);
    account->setText(dm.rSMTPACCOUNT);
    password->setText(dm.rSMTPPASSWD);
    // The stored template is split and joined with a plain line feed for the editor;
    // Button1Click() turns the breaks back into CR LF for storing.
    Memo1->setPlainText(SplitTextLines(dm.rSMTPMESS).join(u'\n'));
}

// Takes the texts just as typed, without trimming or checking them. The port stays a string too.
MailSettings TeMailForm::Connection() const {
    MailSettings mail;
    mail.email = atesaki->text();
    mail.server = smtp_server->text();
    mail.port = port->text();
    mail.auth = auth_chk->isChecked();
    mail.account = account->text();
    mail.password = password->text();
    return mail;
}

void TeMailForm::Button1Click() {
    controller_.StoreMailSettings(
        Connection(), SplitTextLines(Memo1->toPlainText()).join(QStringLiteral("\r\n")));
    accept();
}

// The connection goes to the controller first, because SendTestMail() is given no values of its
// own. The message template is left out, so edits in Memo1 are not handed over until Button1 is
// clicked.
void TeMailForm::Button2Click() {
    controller_.StoreMailSettings(Connection());
    controller_.SendTestMail();
}
