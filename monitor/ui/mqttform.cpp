/*
 * Lets the user edit, test and store the MQTT broker settings. Values go from the controller's
 * settings into the boxes once, at construction, and come back through FromBoxes, which both the
 * test and the store use. CheckBoxes stands before either action, and its verdict shares one
 * result label with the probe's outcome. The probe works on the values as typed, so a test changes
 * nothing in the controller; only a successful store does.
 */
#include "monitor/ui/mqttform.h"

#include "monitor/app/brokerprobe.h"
#include "monitor/app/controller.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

// Keeps references to the controller and the dialogs, so both must outlive this window. The
// signals are connected before FillControls runs, which means that filling the boxes already
// triggers TlsChkClick. The probe is a child of the dialog and goes with it.
TMqttForm::TMqttForm(RingWatchController& controller, const FormDialogs& dialogs, QWidget* parent)
    : QDialog(parent), controller_(controller), dialogs_(dialogs), probe_(new BrokerProbe(this)) {
    setWindowTitle(QStringLiteral("MQTT"));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("MQTT ブローカーで着信を他の画面と共有します。")));
    BrokerEdit = new QLineEdit(this);
    BrokerEdit->setPlaceholderText(QStringLiteral("例: 192.168.1.10"));
    form->addRow(QStringLiteral("ブローカー"), BrokerEdit);
    PortEdit = new QSpinBox(this);
    PortEdit->setRange(1, 65535);
    form->addRow(QStringLiteral("ポート"), PortEdit);
    TlsChk = new QCheckBox(QStringLiteral("TLS で暗号化する"), this);
    form->addRow(QStringLiteral("TLS"), TlsChk);
    auto* caRow = new QHBoxLayout;
    CaFileEdit = new QLineEdit(this);
    CaFileEdit->setPlaceholderText(QStringLiteral("空欄: システムの認証局"));
    CaFileBtn = new QToolButton(this);
    CaFileBtn->setText(QStringLiteral("…"));
    caRow->addWidget(CaFileEdit);
    caRow->addWidget(CaFileBtn);
    form->addRow(QStringLiteral("CA ファイル"), caRow);
    UserEdit = new QLineEdit(this);
    form->addRow(QStringLiteral("ユーザー"), UserEdit);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("パスワード"), PasswordEdit);
    SiteEdit = new QLineEdit(this);
    form->addRow(QStringLiteral("サイト"), SiteEdit);
    PublishChk = new QCheckBox(QStringLiteral("送信（この PC が受けた着信を送る）"), this);
    ListenChk = new QCheckBox(QStringLiteral("受信（他の RingWatch の着信を受ける）"), this);
    HomeAssistantChk = new QCheckBox(QStringLiteral("Home Assistant に登録する"), this);
    form->addRow(QStringLiteral("送信 / 受信"), PublishChk);
    form->addRow(QString(), ListenChk);
    form->addRow(QStringLiteral("Home Assistant"), HomeAssistantChk);
    ResultLabel = new QLabel(this);
    ResultLabel->setWordWrap(true);
    form->addRow(ResultLabel);
    auto* buttons = new QHBoxLayout;
    TestBtn = new QPushButton(QStringLiteral("接続テスト"), this);
    StoreBtn = new QPushButton(QStringLiteral("登録"), this);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(TestBtn);
    buttons->addStretch();
    buttons->addWidget(StoreBtn);
    buttons->addWidget(CancelBtn);
    form->addRow(buttons);

    connect(TestBtn, &QPushButton::clicked, this, &TMqttForm::TestBtnClick);
    connect(StoreBtn, &QPushButton::clicked, this, &TMqttForm::StoreBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CaFileBtn, &QToolButton::clicked, this, &TMqttForm::CaFileBtnClick);
    connect(TlsChk, &QCheckBox::toggled, this, &TMqttForm::TlsChkClick);
    connect(probe_, &BrokerProbe::finished, this, &TMqttForm::ShowResult);
    FillControls();
}

// The port has to be set after the TLS box. Checking the box fires TlsChkClick, which may swap the
// port; in the other order, stored settings with TLS on and kPlainPort would show kTlsPort, and
// the next store would save that.
void TMqttForm::FillControls() {
    const TDM& dm = controller_.Settings();
    const BrokerSettings& mqtt = dm.rMQTT;
    BrokerEdit->setText(mqtt.broker);
    TlsChk->setChecked(mqtt.tls);
    PortEdit->setValue(mqtt.port);
    CaFileEdit->setText(mqtt.caFile);
    UserEdit->setText(mqtt.user);
    PasswordEdit->setText(mqtt.password);
    SiteEdit->setText(mqtt.site);
    // Shows the site that BrokerSite gives for default broker settings with the current domain and
    // extension. It is a placeholder only: an empty box is still read back as an empty site.
    SiteEdit->setPlaceholderText(BrokerSite(BrokerSettings(), dm.rDOMAIN, dm.rNAISEM));
    PublishChk->setChecked(mqtt.publish);
    ListenChk->setChecked(mqtt.listen);
    HomeAssistantChk->setChecked(mqtt.homeAssistant);
}

// Address, CA file and site lose surrounding spaces, as pasted text often has them. User and
// password are taken exactly as typed, because a space can be part of them.
BrokerSettings TMqttForm::FromBoxes() const {
    BrokerSettings mqtt;
    mqtt.broker = BrokerEdit->text().trimmed();
    mqtt.port = PortEdit->value();
    mqtt.tls = TlsChk->isChecked();
    mqtt.caFile = CaFileEdit->text().trimmed();
    mqtt.user = UserEdit->text();
    mqtt.password = PasswordEdit->text();
    mqtt.site = SiteEdit->text().trimmed();
    mqtt.publish = PublishChk->isChecked();
    mqtt.listen = ListenChk->isChecked();
    mqtt.homeAssistant = HomeAssistantChk->isChecked();
    return mqtt;
}

// With no problem the text is empty, so this also clears an earlier message from the label.
bool TMqttForm::CheckBoxes() {
    const QString problem = BrokerSettingsProblem(FromBoxes());
    ShowResult(problem.isEmpty(), problem);
    return problem.isEmpty();
}

// Serves the checks and the probe's finished signal alike. The test button follows the probe
// instead of being switched on outright, so a failed store check during a test doesn't allow a
// second one. The probe must no longer count as running when it emits finished, or the button
// stays disabled until the next call.
void TMqttForm::ShowResult(bool ok, const QString& text) {
    ResultLabel->setStyleSheet(ok ? QStringLiteral("color: #15803d;")
                                  : QStringLiteral("color: #b91c1c;"));
    ResultLabel->setText(text);
    TestBtn->setEnabled(!probe_->IsRunning());
}

void TMqttForm::TestBtnClick() {
    // Asked here and not in CheckBoxes, because a test needs an address to connect to;
    // StoreBtnClick makes no such demand of its own.
    if (BrokerEdit->text().trimmed().isEmpty()) {
        ShowResult(false, QStringLiteral("ブローカーのアドレスを入力してください"));
        return;
    }
    if (!CheckBoxes())
        return;
    // Written before Run, so that a result reported straight from Run isn't overwritten by this
    // text.
    ShowResult(true, QStringLiteral("接続しています…"));
    probe_->Run(FromBoxes());
    // Needed again after Run: the ShowResult above ran before the probe started and left the
    // button enabled.
    TestBtn->setEnabled(!probe_->IsRunning());
}

// On a problem the dialog stays open with the reason in the label, and the controller isn't
// touched.
void TMqttForm::StoreBtnClick() {
    if (!CheckBoxes())
        return;
    controller_.StoreBrokerSettings(FromBoxes());
    accept();
}

void TMqttForm::CaFileBtnClick() {
    const QString path = dialogs_.chooseCaFile(QFileInfo(CaFileEdit->text()).absolutePath());
    // An empty path means that nothing was chosen; the file entered before stays.
    if (!path.isEmpty())
        CaFileEdit->setText(path);
}

// Runs for the user's clicks and also for FillControls, where the stored port then replaces
// whatever is set here.
void TMqttForm::TlsChkClick(bool on) {
    // The usual port goes with the choice; a port of the user's own stays.
    if (on && PortEdit->value() == BrokerSettings::kPlainPort)
        PortEdit->setValue(BrokerSettings::kTlsPort);
    else if (!on && PortEdit->value() == BrokerSettings::kTlsPort)
        PortEdit->setValue(BrokerSettings::kPlainPort);
}
