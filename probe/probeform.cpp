/*
 * Builds the window at fixed pixel positions and turns a press of Button1 into one UDP datagram.
 * The click handler reads the chosen mode and the number from the widgets, has ProbeLine make the
 * bytes and sends them to target and targetPort, which are read at the click and so can be changed
 * up to then. Success ends in Status, a failed send in showError.
 */
#include "probe/probeform.h"

#include "common/callwire.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QUdpSocket>

// The icons are compiled into this static library; Qt's macro wants the global namespace.
static void RegisterProgramIcons() {
    // The linker can drop a static library's resource object when nothing refers to it. This call
    // refers to it, so that the :/icons path resolves; it has to run before the icon is loaded.
    Q_INIT_RESOURCE(programs);
}

namespace callprobe {

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    RegisterProgramIcons();
    setWindowTitle(QStringLiteral("CallProbe(Syslog着信)"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/callprobe.svg")));
    setFixedSize(357, 296);
    QFont font16 = font();
    font16.setPixelSize(16);
    setFont(font16);

    auto* group = new QGroupBox(QStringLiteral("発着信モード"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    group->setGeometry(16, 12, 325, 64);
    auto* row = new QHBoxLayout(group);
    incoming = new QRadioButton(QStringLiteral("着信"), group);
    outgoing = new QRadioButton(QStringLiteral("発信"), group);
    row->addWidget(incoming);
    row->addWidget(outgoing);
    incoming->setChecked(true);

    auto* hostLabel = new QLabel(QStringLiteral("宛先ホスト"), this);
    hostLabel->setGeometry(16, 92, 120, 24);
    Edit1 = new QLineEdit(QStringLiteral("(ブロードキャスト)"), this);
    Edit1->setGeometry(136, 90, 205, 28);
    // The line goes to every RingWatch on the segment: there is no host to choose.
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setToolTip(QStringLiteral("同じネットワークのすべての RingWatch に送ります"));
    auto* numberLabel = new QLabel(QStringLiteral("電話番号"), this);
    numberLabel->setGeometry(16, 140, 120, 24);
    Edit2 = new QLineEdit(QStringLiteral("0312345678"), this);
    Edit2->setGeometry(136, 138, 205, 28);

    Status = new QLabel(this);
    Status->setGeometry(16, 180, 325, 28);
    Status->setWordWrap(true);
    QFont small = font16;
    small.setPixelSize(11);
    Status->setFont(small);
    Button1 = new QPushButton(QStringLiteral("送信"), this);
    Button1->setGeometry(60, 220, 110, 40);
    Button2 = new QPushButton(QStringLiteral("閉じる"), this);
    Button2->setGeometry(188, 220, 110, 40);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
}

int TForm1::ItemIndex() const {
    // The constructor checks incoming, so this starts at 0. With -1 ProbeLine returns nothing and
    // the click ends without a message.
    return incoming->isChecked() ? 0 : outgoing->isChecked() ? 1 : -1;
}

void TForm1::Button1Click() {
    // The destination text is not used: the line goes to every monitor on the segment.
    const std::optional<QByteArray> line = ProbeLine(ItemIndex(), Edit2->text());
    if (!line)
        return;
    QUdpSocket socket;
    // Equality means only that the system took the whole datagram, not that a monitor received it;
    // an error returns -1. Status is cleared first, so that an earlier success does not stand
    // behind the error box.
    if (socket.writeDatagram(*line, target, targetPort) != line->size()) {
        Status->clear();
        showError(socket.errorString());
        return;
    }
    Status->setText(QStringLiteral("送信しました: ") + QString::fromUtf8(*line));
}

void TForm1::Button2Click() {
    close();
}

} // namespace callprobe
