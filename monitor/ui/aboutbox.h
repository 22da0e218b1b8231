#pragma once

#include "monitor/store/versioninfo.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The version dialog "バージョン情報". It also holds the program's identity texts, read once
// when it is created and used as caption, status bar, SIP User-Agent and start-up entry name.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QString CtiAGENT, CtiPROGRAM, CtiVERSION, CtiCOPYRIGHT;

    QLabel* Label1 = nullptr; // program name
    QLabel* Label2 = nullptr; // version, after one blank
    QLabel* Label3 = nullptr; // copyright, after one blank
    QLabel* Label4 = nullptr; // description
    QLabel* Label5 = nullptr; // link to the product page
    QPushButton* OKButton = nullptr;

    void FormCreate();
    void FormShow();
    void Label5Click();

protected:
    void showEvent(QShowEvent* event) override;
};
