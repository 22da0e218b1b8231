#include "importer/importform.h"

#include "importer/feedmodel.h"
#include "importer/googleoauth.h"
#include "importer/phonelist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTextStream>
#include <QToolButton>

namespace {

template <typename T> T* Place(T* widget, int left, int top, int width, int height) {
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The feed document as the DOM saves it, replacing the file whole.
bool SaveDocument(const QDomDocument& document, const QString& fileName, QString* error) {
    QSaveFile file(fileName);
    const QByteArray bytes = document.toByteArray(1);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

namespace phonebookpull {

TForm1::TForm1(ImporterSettings settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
    setWindowTitle(QStringLiteral("PhonebookPull"));
    setFixedSize(267, 147);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Place(new QLabel(QStringLiteral("承認"), this), 8, 12, 60, 20);
    SpeedButton1 = Place(new QToolButton(this), 72, 9, 177, 22);
    SpeedButton1->setText(QStringLiteral("許可をリクエスト"));
    Place(new QLabel(QStringLiteral("コード"), this), 8, 38, 60, 20);
    CodeEdit = Place(new QLineEdit(this), 72, 37, 177, 21);
    Place(new QLabel(QStringLiteral("出力形式"), this), 8, 65, 60, 20);
    ComboBox1 = Place(new QComboBox(this), 72, 64, 177, 21);
    ComboBox1->addItems({QStringLiteral("RingWatchアドレス帳"), QStringLiteral("XML"),
                         QStringLiteral("CSV"), QStringLiteral("TSV")});
    ComboBox1->setCurrentIndex(0);
    StatusLabel = Place(new QLabel(this), 8, 88, 251, 14);
    Button1 = Place(new QPushButton(QStringLiteral("取り込み"), this), 8, 104, 75, 25);
    Button2 = Place(new QPushButton(QStringLiteral("キャンセル"), this), 174, 104, 75, 25);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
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
    if (GOauth && SettingsComplete())
        GOauth->Authorization();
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
    for (const QString& text : result.messages)
        showMessage(text);
    if (!result.ok) {
        GOauth.reset();
        close();
        return;
    }
    Export(result.feed);
}

void TForm1::Export(const QByteArray& feed) {
    // A parse or file error keeps the window open with its client and tokens.
    QString error;
    bool ok = LoadFeedDocument(feed, &XMLDocument1, &error);
    if (ok) {
        switch (ComboBox1->currentIndex()) {
        case 0:
            ok = ExportPhoneList(XMLDocument1, QStringLiteral(","), QStringLiteral("address.lst"),
                                 &error);
            break;
        case 1:
            ok = GetFeed(XMLDocument1, &error) &&
                 SaveDocument(XMLDocument1, QStringLiteral("address.xml"), &error);
            break;
        case 2:
            ok = ExportPhoneList(XMLDocument1, QStringLiteral(","), QStringLiteral("address.csv"),
                                 &error);
            break;
        case 3:
            ok = ExportPhoneList(XMLDocument1, QStringLiteral("\t"), QStringLiteral("address.tsv"),
                                 &error);
            break;
        default:
            break;
        }
    }
    if (!ok) {
        showError(error);
        return;
    }
    GOauth.reset();
    close();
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
