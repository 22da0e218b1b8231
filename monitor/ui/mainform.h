#pragma once

#include "monitor/ui/dialogs.h"

#include <QStringList>
#include <QWidget>

class BrokerView;
class CallView;
class ClickLabel;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class RingWatchController;
struct Notice;
struct SipAccount;
struct StoredSettings;
class TAboutBox;
class TrayIcon;

// The settings window "環境設定", hidden most of the time, with the tray icon and its menu.
// It shows the controller's state and forwards its events to it; the rules live there. The
// call side (the call log memo, the history window, the action choosers) is its CallView.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(RingWatchController& controller, QWidget* parent = nullptr);
    ~TMainForm() override;

    RingWatchController& controller() { return controller_; }

    // Message boxes, the close question and the file choosers; tests put handlers in their
    // place.
    FormDialogs dialogs;

    // Start-up with the program's arguments (the program name first): the controller starts,
    // then the window shows its state.
    void FormCreate(const QStringList& arguments);
    // After start-up: the window stays hidden, except on a desktop without a system tray, where
    // it starts minimised so that it stays reachable.
    void ShowAtStart();
    // Ends the program without the close question (a quit signal).
    void EndWithoutQuestion();
    // Out of the way after 設定記憶 and キャンセル: hidden where the tray brings it back,
    // minimised where there is no tray (it would be lost otherwise).
    void PutAway();

    void LoginBtnClick();
    void LogoutBtnClick();
    void N1Click();
    void Button1Click();      // store
    void Button2Click();      // cancel
    void SpeedButton1Click(); // discard
    void GCGbtnClick();
    void N3Click();
    void N5Click();
    void N7Click();
    void ComboBox1Change();
    void Label1DblClick();
    void SpeedButton2Click();
    void FolderButtonClick();
    void StartUpChkClick();

    TAboutBox* AboutBox = nullptr;
    TrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *N1 = nullptr, *N3 = nullptr, *N5 = nullptr, *N7 = nullptr, *N9 = nullptr;
    QAction* N11 = nullptr; // MQTT 設定
    QAction* N12 = nullptr; // 今すぐ再接続, while a log-in is being tried

    QToolButton* SpeedButton2 = nullptr;
    QLineEdit *DomainEdit = nullptr, *NaisenEdit = nullptr, *UserIdEdit = nullptr,
              *PasswordEdit = nullptr;
    QComboBox* ComboBox1 = nullptr;
    ClickLabel* Label1 = nullptr;
    QCheckBox* StartUpChk = nullptr;
    QPushButton *LoginBtn = nullptr, *LogoutBtn = nullptr;
    QFrame* Panel2 = nullptr;
    QCheckBox *AutoConnect = nullptr, *HisChk = nullptr;
    QComboBox* EventMode = nullptr;
    QToolButton* GCGbtn = nullptr;
    QPlainTextEdit *History = nullptr, *Memo1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    // The debug size's lists and logs with their captions: hidden at the normal size, where
    // they would show through the buttons' panel.
    QList<QWidget*> DebugOnly;
    QFrame* Panel1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    // What is wrong with the router address typed, beside it (empty: nothing).
    QLabel* DomainProblem = nullptr;
    // The folder RingWatch keeps its files in, and a button that opens it.
    QLabel* FolderLabel = nullptr;
    QToolButton* FolderButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Every connection between the window and the controller, in one place.
    void Bind();
    void ShowSiblingApp();
    void ShowIdentity();
    void ShowFolder();
    void FillControls();
    void ShowAdapters();
    void ChooseRememberedAdapter();
    // The MAC of the adapter chosen in the list.
    QString ChosenMac() const;
    void ShowConnectionState(bool connected);
    void ShowNotice(const Notice& notice);
    // The account of the log-in buttons: the boxes' current texts, saved or not.
    SipAccount AccountFromBoxes() const;
    // The values 設定記憶 stores, as the boxes hold them.
    StoredSettings ValuesFromBoxes() const;
    // Says beside the field what is wrong with the router address; true when nothing is.
    bool CheckRouterAddress();

    RingWatchController& controller_;
    CallView* calls_ = nullptr;
    BrokerView* broker_ = nullptr;
    bool ending_ = false;
    bool placed_ = false; // the window has been put in the middle of its screen once
};
