#pragma once

#include "monitor/ui/dialogs.h"

#include <QDialog>

class BrokerProbe;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class RingWatchController;
struct BrokerSettings;

// The broker's settings "MQTT": address, port, TLS with its CA file, user, password, site,
// 送信 / 受信 and Home Assistant, with 接続テスト (the values as typed, not stored).
class TMqttForm : public QDialog {
    Q_OBJECT
public:
    TMqttForm(RingWatchController& controller, const FormDialogs& dialogs,
              QWidget* parent = nullptr);

    QLineEdit *BrokerEdit = nullptr, *CaFileEdit = nullptr, *UserEdit = nullptr,
              *PasswordEdit = nullptr, *SiteEdit = nullptr;
    QSpinBox* PortEdit = nullptr;
    QCheckBox *TlsChk = nullptr, *PublishChk = nullptr, *ListenChk = nullptr,
              *HomeAssistantChk = nullptr;
    QToolButton* CaFileBtn = nullptr;
    QLabel* ResultLabel = nullptr; // what is wrong, or how the test went
    QPushButton *TestBtn = nullptr, *StoreBtn = nullptr, *CancelBtn = nullptr;

    void TestBtnClick();
    void StoreBtnClick();
    void CaFileBtnClick();
    void TlsChkClick(bool on);

private:
    void FillControls();
    BrokerSettings FromBoxes() const;
    // Says what is wrong with the values typed; true when nothing is.
    bool CheckBoxes();
    void ShowResult(bool ok, const QString& text);

    RingWatchController& controller_;
    const FormDialogs& dialogs_;
    BrokerProbe* probe_ = nullptr;
};
