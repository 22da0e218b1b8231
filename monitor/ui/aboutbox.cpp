#include "monitor/ui/aboutbox.h"

#include "common/desktop/openurl.h"
#include "monitor/ui/clicklabel.h"
#include "monitor/ui/trayicon.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// The geometry counts from the parent's corner, not the dialog's: with the panel at 8,8 a label at
// 72,12 sits at 80,20 in the dialog. The parent deletes the label.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowIcon(TrayIcon::ImageIcon(TrayState::kOnline));
    setFixedSize(298, 265);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    auto* panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel1->setLineWidth(2);
    panel1->setGeometry(8, 8, 282, 206);

    auto* icon = new QLabel(panel1);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setGeometry(12, 12, 48, 48);
    icon->setPixmap(TrayIcon::ImageIcon(TrayState::kCallOnline).pixmap(48, 48));
    icon->setScaledContents(true);

    MakeLabel(panel1, QStringLiteral("製品名: "), {72, 12, 70, 18});
    MakeLabel(panel1, QStringLiteral("バージョン"), {72, 34, 70, 18});
    MakeLabel(panel1, QStringLiteral("Copyright"), {72, 56, 70, 18});
    auto* comments = MakeLabel(panel1, QStringLiteral("コメント"), {12, 84, 258, 18});
    comments->setWordWrap(true);
    Label1 = MakeLabel(panel1, QString(), {142, 12, 130, 18});
    Label2 = MakeLabel(panel1, QString(), {142, 34, 130, 18});
    Label3 = MakeLabel(panel1, QString(), {142, 56, 130, 18});
    Label4 = MakeLabel(panel1, QString(), {12, 104, 258, 56});
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Two lines broken where the words part, not wherever the width ends.
    auto* link = new ClickLabel(
        QStringLiteral("ソフトウェアについて\n（作者ホームページを表示します）"), panel1);
    link->setGeometry(12, 162, 262, 36);
    link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &ClickLabel::clicked, this, &TAboutBox::Label5Click);
    Label5 = link;

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(111, 226, 75, 27);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

void TAboutBox::FormCreate() {
    const ProgramIdentity identity = ProgramIdentity::Read();
    CtiPROGRAM = identity.CtiPROGRAM;
    CtiVERSION = identity.CtiVERSION;
    CtiCOPYRIGHT = identity.CtiCOPYRIGHT;
    CtiAGENT = identity.CtiAGENT;
}

// The description comes straight from the table (2 is FileDescription); the other three texts come
// from the fields, so a changed field appears at the next show.
void TAboutBox::FormShow() {
    Label1->setText(CtiPROGRAM);
    Label2->setText(CtiVERSION);
    Label3->setText(CtiCOPYRIGHT);
    Label4->setText(GetVersionInfoString(2));
}

// Filled before the base class handles the event; running it again only sets the labels anew.
void TAboutBox::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TAboutBox::Label5Click() {
    OpenUrl(QUrl(ProductPageUrl()));
}
