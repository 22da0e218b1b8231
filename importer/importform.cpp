#include "importer/importform.h"

#include "common/textfile.h"
#include "importer/feedmodel.h"
#include "importer/googleoauth.h"
#include "importer/phonelist.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QToolButton>

namespace {

template <typename T> T* Place(T* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The feed document as the DOM saves it, replacing the file whole.
bool SaveDocument(const QDomDocument& document, const QString& fileName, QString* error) {
    return WriteFileAtomically(fileName, document.toByteArray(1), error);
}

} // namespace

namespace phonebookpull {

TForm1::TForm1(ImporterSettings settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
    setWindowTitle(QStringLiteral("PhonebookPull"));
    setFixedSize(267, 179);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Place(new QLabel(QStringLiteral("承認"), this), 8, 12, 60, 20);
    SpeedButton1 = Place(new QToolButton(this), 72, 9, 177, 22);
    SpeedButton1->setText(QStringLiteral("許可をリクエスト"));
    Place(new QLabel(QStringLiteral("アドレス"), this), 8, 36, 60, 20);
    ConsentEdit = Place(new QLineEdit(this), 72, 35, 127, 21);
    ConsentEdit->setReadOnly(true);
    ConsentEdit->setPlaceholderText(QStringLiteral("許可のページ"));
    CopyButton = Place(new QToolButton(this), 203, 35, 46, 21);
    CopyButton->setText(QStringLiteral("コピー"));
    CopyButton->setEnabled(false);
    Place(new QLabel(QStringLiteral("コード"), this), 8, 64, 60, 20);
    CodeEdit = Place(new QLineEdit(this), 72, 63, 177, 21);
    Place(new QLabel(QStringLiteral("出力形式"), this), 8, 91, 60, 20);
    ComboBox1 = Place(new QComboBox(this), 72, 90, 177, 21);
    ComboBox1->addItems({QStringLiteral("RingWatchアドレス帳"), QStringLiteral("XML"),
                         QStringLiteral("CSV"), QStringLiteral("TSV")});
    ComboBox1->setCurrentIndex(0);
    StatusLabel = Place(new QLabel(this), 8, 113, 251, 30);
    StatusLabel->setWordWrap(true);
    Button1 = Place(new QPushButton(QStringLiteral("取り込み"), this), 8, 146, 75, 25);
    Button2 = Place(new QPushButton(QStringLiteral("キャンセル"), this), 174, 146, 75, 25);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(CopyButton, &QToolButton::clicked, this, &TForm1::CopyButtonClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    showMessage = [this](const QString& text) {
        QMessageBox::information(this, windowTitle(), text);
    };
    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    GOauth = std::make_unique<TGoogleOAuth20>(settings_,
                                              [this](const QString& text) { showMessage(text); });
}

bool TForm1::SettingsComplete() {
    const QString missing = settings_.MissingSetting();
    if (missing.isEmpty())
        return true;
    showError(
        QStringLiteral("設定 %1 がありません (%2)").arg(missing, ImporterSettings::FilePath()));
    return false;
}

void TForm1::SpeedButton1Click() {
    if (!GOauth || !SettingsComplete())
        return;
    // Shown in any case: the browser may open on another screen, or not at all.
    ConsentEdit->setText(GOauth->AuthorizationUrl());
    ConsentEdit->setCursorPosition(0);
    CopyButton->setEnabled(true);
    StatusLabel->setText(
        GOauth->Authorization()
            ? QStringLiteral("ブラウザで許可し、表示されたコードを貼り付けてください。")
            : QStringLiteral("ブラウザを開けませんでした。アドレスをコピーしてブラウザで開いて"
                             "ください。"));
}

void TForm1::CopyButtonClick() {
    QGuiApplication::clipboard()->setText(ConsentEdit->text());
    StatusLabel->setText(
        QStringLiteral("アドレスをコピーしました。ブラウザに貼り付けてください。"));
}

// What the worker brings back: whether the token and the feed came, the feed, the "Error: "
// messages said on the way, and whether the user stopped it.
struct TForm1::FetchResult {
    bool ok = false;
    bool stopped = false;
    QByteArray feed;
    QStringList messages;
};

void TForm1::Button1Click() {
    if (!GOauth || importing_ || !SettingsComplete())
        return;
    ShowImporting(true);
    TGoogleOAuth20* client = GOauth.get(); // the window leaves it alone until the job is back
    const QString code = CodeEdit->text();
    const QDeadlineTimer deadline(qint64(settings_.TimeoutSec) * 1000);
    worker_.Run<FetchResult>(
        [client, code, deadline](const SerialWorker::StopFlag& stop) {
            FetchResult result;
            client->SetLimits(deadline, &stop);
            client->SetNotifier([&result](const QString& text) { result.messages.append(text); });
            // A code is good for one exchange: after a stopped import the token already in
            // hand is used again.
            result.ok = (client->HasAccessToken() || client->GetToken(code)) &&
                        client->GetAddressList(&result.feed);
            client->SetLimits(QDeadlineTimer::Forever, nullptr);
            result.stopped = stop && !result.ok; // a finished import is kept, cancel or not
            return result;
        },
        [this](const FetchResult& result) { Fetched(result); });
}

void TForm1::Fetched(const FetchResult& result) {
    ShowImporting(false);
    GOauth->SetNotifier([this](const QString& text) { showMessage(text); });
    if (result.stopped) {
        StatusLabel->setText(QStringLiteral("取り込みを中止しました"));
        return; // the window stays, with its client: the user may try again
    }
    QStringList messages = result.messages;
    // The window stays after a failure, with its client: the user is told what to do and tries
    // again (a token already in hand is used again).
    if (!result.ok) {
        const QString advice =
            GOauth->CodeRefused()
                ? QStringLiteral("コードが正しくないか、期限が切れています。"
                                 "「許可をリクエスト」で新しいコードを受け取り、貼り付けてから"
                                 "「取り込み」を押してください。")
                : QStringLiteral("取り込めませんでした。ネットワークと設定を確かめて、もう一度"
                                 "「取り込み」を押してください。");
        if (!messages.isEmpty())
            messages.last() += QStringLiteral("\n\n") + advice;
        StatusLabel->setText(advice);
        if (GOauth->CodeRefused()) {
            CodeEdit->selectAll();
            CodeEdit->setFocus();
        }
    }
    for (const QString& text : messages)
        showMessage(text);
    if (result.ok)
        Export(result.feed);
}

void TForm1::Export(const QByteArray& feed) {
    static const char* const kFiles[] = {"address.lst", "address.xml", "address.csv",
                                         "address.tsv"};
    const int format = ComboBox1->currentIndex();
    if (format < 0 || format > 3)
        return;
    const QString fileName = QLatin1String(kFiles[format]);
    // A parse or file error keeps the window open with its client and tokens.
    QString error;
    int count = 0;
    if (!LoadFeedDocument(feed, &XMLDocument1, &error) || !WriteOutput(fileName, &count, &error)) {
        showError(error);
        return;
    }
    QString done = QStringLiteral("%1 に %2 件書き込みました。").arg(fileName).arg(count);
    if (QFile::exists(fileName + QStringLiteral(".bak")))
        done += QStringLiteral("\n前のファイルは %1.bak に残してあります。").arg(fileName);
    showMessage(done);
    GOauth.reset();
    close();
}

bool TForm1::WriteOutput(const QString& fileName, int* count, QString* error) {
    const int format = ComboBox1->currentIndex();
    if (format == 1) { // the feed itself
        const std::optional<TXMLFeedType> parsed = GetFeed(XMLDocument1, error);
        if (!parsed)
            return false;
        *count = parsed->Entry().Count();
    }
    // What the file held before is kept: a wrong account's contacts must not cost the old book.
    const QString backup = fileName + QStringLiteral(".bak");
    if (QFileInfo(fileName).isFile()) {
        QFile::remove(backup);
        if (!QFile::copy(fileName, backup)) {
            *error = QStringLiteral("%1 を %2 に残せなかったので、書き込みを取りやめました。")
                         .arg(fileName, backup);
            return false;
        }
    }
    if (format == 1)
        return SaveDocument(XMLDocument1, fileName, error);
    return ExportPhoneList(XMLDocument1, format == 3 ? QStringLiteral("\t") : QStringLiteral(","),
                           fileName, error, count);
}

void TForm1::ShowImporting(bool importing) {
    importing_ = importing;
    Button1->setEnabled(!importing);
    SpeedButton1->setEnabled(!importing);
    StatusLabel->setText(importing ? QStringLiteral("取り込み中…（キャンセルで中止します）")
                                   : QString());
    if (importing)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm1::Button2Click() {
    if (importing_) {
        worker_.Cancel(); // the requests give up within about a second
        StatusLabel->setText(QStringLiteral("中止しています…"));
        return;
    }
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (importing_)
        worker_.Cancel();
    QWidget::closeEvent(event);
}

} // namespace phonebookpull
