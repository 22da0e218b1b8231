// The settings window's controls as laid out, at the normal and the debug size, and the
// version dialog's.
#include "common/textfile.h"
#include "monitor/platform/quitsignals.h"
#include "monitor/platform/startupentry.h"
#include "monitor/sip/sipdigest.h"
#include "monitor/ui/aboutbox.h"
#include "monitor/ui/trayicon.h"
#include "testkit/files.h"
#include "testkit/messagelog.h"
#include "tests/support/formfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <csignal>

namespace {

using MainForm = FormFixture;

TEST_F(MainForm, ControlsCarryTheirCaptionsAndHints) {
    TMainForm& f = Create();
    const struct {
        QWidget* widget;
        QString caption;
        QString hint;
    } controls[] = {
        {f.SpeedButton2, "SIPサーバIP", "ルーターの設定画面を既定のブラウザで開きます"},
        {f.DomainEdit, "", "ひかり電話ルーターのアドレスを設定してください"},
        {f.NaisenEdit, "", "ルータの内線番号を3～7の数値で設定してください"},
        {f.UserIdEdit, "", "ルータに設定されているユーザIDを指定してください"},
        {f.PasswordEdit, "", "ルータに設定されているパスワードを指定してください"},
        {f.StartUpChk, "スタートアップに登録する（自動起動）",
         "パソコン起動時に自動起動させる場合にチェックしてください"},
        {f.LoginBtn, "ログイン", "ひかり電話に接続します"},
        {f.LogoutBtn, "ログアウト", "ひかり電話から切断します"},
        {f.AutoConnect, "起動時SIPサーバ自動ログイン",
         "プログラムの起動に自動でログインする場合チェックしてください"},
        {f.HisChk, "着信ログ出力(History.txt)",
         "着信ログを出力する場合チェックしてください（最大1000件の着信を記録します）"},
        {f.GCGbtn, "Googole Contents 取得", ""},
        {f.Button1, "設定記憶", "設定内容を記憶します"},
        {f.Button2, "キャンセル", "設定前の状態にもどします"},
        {f.Button3, "バージョン情報", ""},
        {f.SpeedButton1, "記憶破棄", "記憶された内容を破棄します"},
    };
    for (const auto& c : controls) {
        const QVariant text = c.widget->property("text");
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(text.toString(), c.caption);
        }
        EXPECT_EQ(c.widget->toolTip(), c.hint) << c.caption.toStdString();
    }
    EXPECT_EQ(f.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.EventMode->count(), 3);
    EXPECT_EQ(f.EventMode->itemText(2), "着信をメールで知らせる");
    EXPECT_EQ(f.History->lineWrapMode(), QPlainTextEdit::NoWrap);

    QStringList menu;
    for (QAction* a : f.PopupMenu1->actions())
        if (a->isVisible()) // 今すぐ再接続 only while a log-in is being tried
            menu.append(a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(menu, (QStringList{"接続", "-", "着信履歴", "-", "設定", "MQTT 設定", "-",
                                 "バージョン情報", "-", "終了"}));
}

// Every control of the window keeps clear of its edges and has room for its caption, at the
// normal and the debug size; the debug size's left column has no empty stretch.
TEST_F(MainForm, ControlsFitInsideTheWindow) {
    for (const bool debug : {false, true}) {
        TMainForm& f = debug ? Create({"RingWatch", "/d"}) : Create();
        f.show();
        SCOPED_TRACE(debug ? "debug size" : "normal size");
        for (QWidget* child : f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisibleTo(&f) || child == f.StatusBar1 || child == f.Panel1)
                continue;
            const QRect g = child->geometry();
            if (g.left() >= f.width() || g.top() >= f.height()) // the debug size's, outside
                continue;
            EXPECT_GE(g.left(), 6) << child->metaObject()->className();
            // The buttons' panel is see-through: nothing may lie under it.
            EXPECT_LE(g.bottom(), f.Panel1->geometry().top())
                << child->metaObject()->className() << " "
                << child->property("text").toString().toStdString() << " under the buttons";
            EXPECT_LE(g.right(), f.width() - 7) << child->metaObject()->className() << " "
                                                << child->property("text").toString().toStdString();
        }
        for (QWidget* captioned : std::initializer_list<QWidget*>{f.StartUpChk, f.FolderButton})
            EXPECT_GE(captioned->width(), captioned->sizeHint().width())
                << captioned->property("text").toString().toStdString() << " is cut";
        if (debug) {
            // The list of MAC addresses follows the settings right below them.
            EXPECT_LE(f.ListBox1->geometry().top() - f.FolderButton->geometry().bottom(), 40);
            EXPECT_GE(f.ListBox1->geometry().bottom(), f.Memo1->geometry().bottom() - 2);
        }
        End();
    }
}

TEST_F(MainForm, VersionDialog) {
    TMainForm& f = Create();
    QString shownVersion, shownName;
    QTimer::singleShot(0, [&] {
        shownName = f.AboutBox->Label1->text();
        shownVersion = f.AboutBox->Label2->text();
        f.AboutBox->Label5Click();
        f.AboutBox->OKButton->click();
    });
    f.N7->trigger(); // バージョン情報
    EXPECT_EQ(f.AboutBox->windowTitle(), "バージョン情報");
    EXPECT_EQ(shownName, "RingWatch");
    EXPECT_EQ(shownVersion, "0.1.0.0") << "no blank before the value";
    EXPECT_EQ(f.AboutBox->Label3->text(), "2026 BRINDLEAF");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(ProductPageUrl()));
    if (opened[0].isLocalFile()) { // none configured: the README
        EXPECT_TRUE(opened[0].path().endsWith("/README.md"));
        EXPECT_TRUE(QFileInfo(opened[0].toLocalFile()).isFile())
            << opened[0].toString().toStdString();
    }
    // The link's two lines fit without being broken again.
    EXPECT_EQ(f.AboutBox->Label5->text(), "ソフトウェアについて\n（作者ホームページを表示します）");
    EXPECT_FALSE(f.AboutBox->Label5->wordWrap());
    EXPECT_GE(f.AboutBox->Label5->width(), f.AboutBox->Label5->sizeHint().width());
    EXPECT_GE(f.AboutBox->Label5->height(), f.AboutBox->Label5->sizeHint().height());
    EXPECT_EQ(f.AboutBox->CtiAGENT, "RingWatch/0.1.0.0 2026 BRINDLEAF");
}

} // namespace
