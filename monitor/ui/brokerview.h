#pragma once

#include <QObject>

class QLabel;
class RingWatchController;
class TMainForm;

// The broker's side of the settings window and the tray: its state at the status bar's right
// end, and the menu item that opens its settings ("MQTT 設定").
class BrokerView : public QObject {
    Q_OBJECT
public:
    BrokerView(TMainForm& form, RingWatchController& controller);

    void MqttClick();

    QLabel* StateLabel = nullptr;

private:
    TMainForm& form_;
    RingWatchController& controller_;
};
