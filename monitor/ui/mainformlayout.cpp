/*
 * Builds the settings window's controls and the tray menu, and stores them in the public pointers
 * of the TMainForm passed in. Positions are fixed pixels without a layout manager, and each widget
 * gets a parent that deletes it. Stored settings are not loaded and signals are not connected
 * here, so both functions have to run before code that uses those pointers. The controls of the
 * debug size are made together with the normal ones, beyond or below the normal area.
 */
#include "monitor/ui/mainformlayout.h"

#include "monitor/ui/clicklabel.h"
#include "monitor/ui/mainform.h"
#include "monitor/ui/trayicon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

namespace {

// Hands back the same pointer with its concrete type, so that making, placing and assigning a
// control fit in one expression. The rectangle is x, y, width and height in the parent's
// coordinates; an empty hint leaves the tooltip unset.
template <typename T> T* Place(T* widget, const QRect& geometry, const QString& hint = QString()) {
    widget->setGeometry(geometry);
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    return widget;
}

// The parent owns the label, so a caption that never changes needs no member in the form.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    return Place(new QLabel(text, parent), geometry);
}

// Without wrapping, a log entry stays on one row however long it is; the horizontal bar reaches
// its end.
QPlainTextEdit* MakeMemo(QWidget* parent, const QRect& geometry) {
    auto* memo = Place(new QPlainTextEdit(parent), geometry);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

} // namespace

// Meant to run once per form: a second call would put a second set of controls over the first,
// with the members pointing at the new ones only.
void LayOutSettingsWindow(TMainForm& f) {
    f.SpeedButton2 = Place(new QToolButton(&f), {8, 8, 96, 22},
                           QStringLiteral("ルーターの設定画面を既定のブラウザで開きます"));
    f.SpeedButton2->setText(QStringLiteral("SIPサーバIP"));
    f.SpeedButton2->setAutoRaise(true);
    f.DomainEdit = Place(new QLineEdit(&f), {108, 8, 100, 22},
                         QStringLiteral("ひかり電話ルーターのアドレスを設定してください"));

    MakeLabel(&f, QStringLiteral("内線番号"), {10, 36, 94, 22});
    f.NaisenEdit = Place(new QLineEdit(&f), {108, 36, 100, 22},
                         QStringLiteral("ルータの内線番号を3～7の数値で設定してください"));
    MakeLabel(&f, QStringLiteral("ユーザID"), {10, 62, 94, 22});
    f.UserIdEdit = Place(new QLineEdit(&f), {108, 62, 100, 22},
                         QStringLiteral("ルータに設定されているユーザIDを指定してください"));
    MakeLabel(&f, QStringLiteral("パスワード"), {10, 88, 94, 22});
    f.PasswordEdit = Place(new QLineEdit(&f), {108, 88, 100, 22},
                           QStringLiteral("ルータに設定されているパスワードを指定してください"));
    // Only the display is masked; text() still returns what was typed.
    f.PasswordEdit->setEchoMode(QLineEdit::Password);

    MakeLabel(&f, QStringLiteral("ローカルIP"), {10, 114, 94, 22});
    f.ComboBox1 = Place(new QComboBox(&f), {108, 114, 100, 22},
                        QStringLiteral("複数のネットワークアダプタをご利用の際は使用するアダプタを"
                                       "選択してください"));
    f.Label1 = Place(new ClickLabel(kMacCaption, &f), {10, 140, 200, 20},
                     QStringLiteral("選択したIPアドレスのアダプタMACアドレスを表示します"));

    // Shares the row of the log-in buttons: LogoutBtn ends at x = 208, this starts at 214. The
    // text wraps within 30 pixels of height, so a long message would be cut off.
    f.DomainProblem = Place(new QLabel(&f), {214, 166, 224, 30});
    f.DomainProblem->setWordWrap(true);
    f.DomainProblem->setStyleSheet(QStringLiteral("color: #b91c1c;"));
    f.FolderLabel = Place(new QLabel(&f), {10, 204, 332, 20});
    f.FolderButton =
        Place(new QToolButton(&f), {346, 202, 92, 24},
              QStringLiteral("ファイル（アドレス帳・着信ログ・着信ファイル）のフォルダを開きます"));
    f.FolderButton->setText(QStringLiteral("フォルダを開く"));
    f.LoginBtn = Place(new QPushButton(QStringLiteral("ログイン"), &f), {8, 166, 98, 30},
                       QStringLiteral("ひかり電話に接続します"));
    // ImageIcon is static and registers the icon resources itself, so no TrayIcon has to exist
    // yet.
    f.LoginBtn->setIcon(TrayIcon::ImageIcon(TrayState::kOnline));
    f.LogoutBtn = Place(new QPushButton(QStringLiteral("ログアウト"), &f), {110, 166, 98, 30},
                        QStringLiteral("ひかり電話から切断します"));
    f.LogoutBtn->setIcon(TrayIcon::ImageIcon(TrayState::kOffline));

    f.StartUpChk =
        Place(new QCheckBox(QStringLiteral("スタートアップに登録する（自動起動）"), &f),
              {214, 8, 224, 22},
              QStringLiteral("パソコン起動時に自動起動させる場合にチェックしてください"));

    // The controls inside are placed relative to this frame: AutoConnect at (6, 4) is at about
    // (220, 38) in the window.
    f.Panel2 = Place(new QFrame(&f), {214, 34, 224, 128});
    f.Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    f.AutoConnect = Place(
        new QCheckBox(QStringLiteral("起動時SIPサーバ自動ログイン"), f.Panel2), {6, 4, 200, 22},
        QStringLiteral("プログラムの起動に自動でログインする場合チェックしてください"));
    f.HisChk = Place(new QCheckBox(QStringLiteral("着信ログ出力(History.txt)"), f.Panel2),
                     {6, 28, 200, 22},
                     QStringLiteral("着信ログを出力する場合チェックしてください（最大1000件の着信を"
                                    "記録します）"));
    MakeLabel(f.Panel2, QStringLiteral("着信時の動作"), {8, 52, 190, 18});
    f.EventMode = Place(new QComboBox(f.Panel2), {6, 72, 200, 22},
                        QStringLiteral("着信時の動作を選択してください"));
    // The order is a contract with TMainForm::EventModeChange, which switches on the index: 0
    // chooses a file, 1 a program, 2 opens the mail form. A new entry belongs at the end, with its
    // own case there.
    f.EventMode->addItems({QStringLiteral("ファイルを出力する"),
                           QStringLiteral("プログラムを起動する"),
                           QStringLiteral("着信をメールで知らせる")});
    f.GCGbtn = Place(new QToolButton(f.Panel2), {6, 100, 200, 22});
    f.GCGbtn->setText(QStringLiteral("Googole Contents 取得"));
    f.GCGbtn->setAutoRaise(true);
    f.GCGbtn->setEnabled(false);

    // Seen only at the debug size: the adapters right below the settings, the logs beside them.
    f.ListBox1 = Place(new QListWidget(&f), {8, 256, 430, 354});
    // Both memos start at x = 450, beyond the normal width of 446. They end at y = 610, which fits
    // the debug height: 675 less 40 for the panel and 22 for the status bar leaves 613.
    f.History = MakeMemo(&f, {450, 28, 510, 270});
    f.Memo1 = MakeMemo(&f, {450, 324, 510, 286});
    // The captions are created inside the list, which is the only place that keeps their pointers.
    // The list copies the other pointers, so ListBox1, History and Memo1 must be assigned before
    // it.
    f.DebugOnly = {MakeLabel(&f, QStringLiteral("MACアドレス一覧"), {10, 236, 200, 18}), f.ListBox1,
                   MakeLabel(&f, QStringLiteral("着信ログ"), {452, 8, 200, 18}),         f.History,
                   MakeLabel(&f, QStringLiteral("SIPログ"), {452, 304, 200, 18}),        f.Memo1};
    f.Memo1->setReadOnly(true);
    // The newest lines only: a month of SIP traffic would fill the memory (the file has it all).
    f.Memo1->setMaximumBlockCount(5000);
    f.Memo1->setUndoRedoEnabled(false); // read only: nothing to undo, nothing to keep
    // Equal character widths keep aligned columns of the log aligned.
    f.Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // Made after the debug controls, so it is stacked above them where they overlap. It gets no
    // geometry here, only its buttons do: 6 + 28 + 6 pixels add up to kPanel1Height.
    f.Panel1 = new QFrame(&f);
    f.Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    f.Button1 = Place(new QPushButton(QStringLiteral("設定記憶"), f.Panel1), {8, 6, 90, 28},
                      QStringLiteral("設定内容を記憶します"));
    f.Button2 = Place(new QPushButton(QStringLiteral("キャンセル"), f.Panel1), {102, 6, 90, 28},
                      QStringLiteral("設定前の状態にもどします"));
    f.Button3 =
        Place(new QPushButton(QStringLiteral("バージョン情報"), f.Panel1), {196, 6, 120, 28});
    f.SpeedButton1 = Place(new QToolButton(f.Panel1), {330, 6, 90, 28},
                           QStringLiteral("記憶された内容を破棄します"));
    f.SpeedButton1->setText(QStringLiteral("記憶破棄"));

    // The form is a plain QWidget, not a QMainWindow, so nothing docks the status bar by itself;
    // it needs its geometry set like Panel1.
    f.StatusBar1 = new QStatusBar(&f);
    f.StatusBar1->setSizeGripEnabled(false);
    // Sets the minimum and the maximum size alike, so a plain resize() cannot reach kDebugSize;
    // that takes another setFixedSize.
    f.setFixedSize(kNormalSize);
}

// The form owns the menu and the menu owns its actions. Entries appear in the order they are
// added.
void LayOutTrayMenu(TMainForm& f) {
    f.PopupMenu1 = new QMenu(&f);
    f.N1 = f.PopupMenu1->addAction(QStringLiteral("接続"));
    f.N12 = f.PopupMenu1->addAction(QStringLiteral("今すぐ再接続"));
    // Hiding the action keeps its place in the menu, so showing it later puts it right below N1.
    f.N12->setVisible(false);
    f.PopupMenu1->addSeparator(); // N8
    f.N9 = f.PopupMenu1->addAction(QStringLiteral("着信履歴"));
    f.PopupMenu1->addSeparator(); // N2
    f.N3 = f.PopupMenu1->addAction(QStringLiteral("設定"));
    f.N11 = f.PopupMenu1->addAction(QStringLiteral("MQTT 設定"));
    f.PopupMenu1->addSeparator(); // N4
    f.N7 = f.PopupMenu1->addAction(QStringLiteral("バージョン情報"));
    f.PopupMenu1->addSeparator(); // N6
    f.N5 = f.PopupMenu1->addAction(QStringLiteral("終了"));
    // With this policy Qt only emits customContextMenuRequested; the menu opens in the window when
    // a handler of that signal pops it up.
    f.setContextMenuPolicy(Qt::CustomContextMenu);
}
