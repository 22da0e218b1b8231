#pragma once

#include "common/textfile.h"
#include "monitor/calls/calllines.h"
#include "monitor/sip/sipclient.h"
#include "monitor/sip/sipclienthost.h"

#include <QHostAddress>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class CallListeners;
class ClickLabel;
class QAction;
class QDialog;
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
class TAboutBox;
class TDM;
class TrayIcon;

// The settings window "環境設定", hidden most of the time, with the tray icon and its menu.
// It owns the settings, the identity texts and the SIP client, binds its controls to the
// settings and forwards its events; the rules live in those objects.
class TMainForm : public QWidget, public SipClientHost {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Message boxes and the close question; tests put handlers in their place.
    struct Dialogs {
        std::function<void(const QString&)> message;
        std::function<void(const QString&)> error;
        std::function<bool(const QString&)> confirm; // Yes: true
        // File choosers: the chosen path, empty when cancelled.
        std::function<QString(const QString& folder)> chooseSaveFile;
        std::function<QString(const QString& folder)> chooseProgram;
        // Shows a window modally (the history window, the e-mail dialog).
        std::function<void(QDialog*)> showModal;
    } dialogs;
    // The router watch's echo request.
    std::function<bool(const QString&)> pinger;
    // SIP ports; tests set others before FormCreate.
    quint16 sipListenPort = SipClient::kListenPort;
    quint16 sipRouterPort = SipClient::kRouterPort;
    // Syslog and relay ports and the relay's destination (the limited broadcast address);
    // tests keep them on loopback.
    quint16 syslogPort = kSyslogPort;
    quint16 relayPort = kRelayPort;
    QHostAddress relayAddress = QHostAddress(QHostAddress::Broadcast);

    // Start-up with the program's arguments (the program name first).
    void FormCreate(const QStringList& arguments);
    void FormDestroy();
    // After start-up: the window stays hidden, except on a desktop without a system tray, where
    // it starts minimised so that it stays reachable.
    void ShowAtStart();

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
    void Timer3Timer();
    void StartUpChkClick();
    void SetTrayIcon(int index);

    // ---- call handling ----
    // Every call ends here: name, balloon, icon, call log and the chosen action. False when a
    // step failed and ended the handling.
    bool IncomingCall(const QString& getNo, const QString& myNo) override;
    bool AppendHistory(const QString& getNo);
    // Writes the call file (action 0, and every click on the balloon).
    bool TrayIcon1BalloonClick();
    void TrayIcon1Click();
    void Timer1Timer();
    bool SendCallMail(const QString& getNo, const QString& myNo);
    void LoadAddressList();
    void N9Click();
    void EventModeChange(int index);
    QTimer Timer1;

    // ---- syslog and relay ----
    void SYSLOG_UDPSVUDPRead(const QString& text);
    void CTI_UDPSVUDPRead(const QString& text);
    // Broadcasts a handled call to the instances that are not logged in (only while logged in).
    void RelayStep(const QString& text);
    CallListeners* listeners = nullptr;

    // Where the importer is found (working directory, beside RingWatch, PATH); empty if not.
    static QString ImporterPath();
    // Where the SIP log is saved at exit.
    static QString SipLogPath();

    // SipClientHost
    QString ExtensionText() const override;
    QString UserIdText() const override;
    QString PasswordText() const override;
    QString ChosenLocalAddress() const override;
    void RefreshAdapterList() override;
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    void ShowMainWindow() override;
    void AppendSipLog(const QString& text) override;
    void RelayCall(const QString& getNo, const QString& myNo) override;

    std::unique_ptr<TDM> DM;
    TAboutBox* AboutBox = nullptr;
    std::unique_ptr<SipClient> sip;
    TrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *N1 = nullptr, *N3 = nullptr, *N5 = nullptr, *N7 = nullptr, *N9 = nullptr;
    QTimer Timer3;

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
    QFrame* Panel1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void BuildTrayMenu();
    void FillControls();
    void ChooseRememberedAdapter();
    void OnConnectionState(bool connected);
    void ReportListenerFailure(const QString& what, const QString& error);
    // The call file with the balloon's title and the next count.
    bool WriteBalloonCallFile(QString* error);

    TextEncoding historyEncoding_ = TextEncoding::Utf8;
    QString lastProgramFolder_; // where the program chooser was last used
    QString listenerProblem_;   // the last listener that could not start
    bool destroyed_ = false;
};
