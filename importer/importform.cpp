#include "importer/importform.h"

#include "importer/feedmodel.h"
#include "importer/googleoauth.h"
#include "importer/phonelist.h"

#include <QApplication>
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

void TForm1::Button1Click() {
    if (!GOauth || !SettingsComplete())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto finish = [this] {
        GOauth.reset();
        QApplication::restoreOverrideCursor();
        close();
    };
    if (!GOauth->GetToken(CodeEdit->text()))
        return finish();
    QByteArray ss;
    if (!GOauth->GetAddressList(&ss))
        return finish();

    // A parse or file error keeps the window open with its client and tokens.
    QString error;
    bool ok = LoadFeedDocument(ss, &XMLDocument1, &error);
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
        QApplication::restoreOverrideCursor();
        showError(error);
        return;
    }
    finish();
}

void TForm1::Button2Click() {
    close();
}

} // namespace phonebookpull
