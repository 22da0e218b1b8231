#pragma once

#include "common/callwire.h"

#include <QHostAddress>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace callprobe {

// CallProbe's window: broadcasts one syslog-style call line to port 514 of every RingWatch on
// the segment.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QRadioButton *incoming = nullptr, *outgoing = nullptr; // RadioGroup1 "発着信モード"
    QLineEdit* Edit1 = nullptr; // 宛先ホスト: the broadcast, shown only (not editable)
    QLineEdit* Edit2 = nullptr; // 電話番号
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
    QLabel* Status = nullptr; // what 送信 sent

    // The error box; tests put a recorder in its place.
    std::function<void(const QString&)> showError;
    // Where the line goes: the limited broadcast address, port 514; tests keep it on loopback.
    QHostAddress target = QHostAddress(QHostAddress::Broadcast);
    quint16 targetPort = kSyslogPort;

    // 0: 着信, 1: 発信, -1: none chosen.
    int ItemIndex() const;
    void Button1Click();
    void Button2Click();
};

} // namespace callprobe
