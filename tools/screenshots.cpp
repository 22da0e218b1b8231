// Renders every window of RingWatch to PNG files (for the README and for a look at the
// layout): screenshots <output folder>. Runs on the offscreen platform with a throw-away
// profile, so it touches no real settings. With --desktop it runs on the X display it is given
// (tools/screenshots-desktop.sh makes one, with a notification server) and also takes a call's
// desktop notification from the screen.
#include "common/textfile.h"
#include "importer/ui/importform.h"
#include "monitor/app/controller.h"
#include "monitor/store/regstore.h"
#include "monitor/ui/aboutbox.h"
#include "monitor/ui/mainform.h"
#include "monitor/ui/trayicon.h"
#include "probe/probeform.h"
#include "testkit/tempprofile.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QUdpSocket>

namespace {

bool Save(QWidget* window, const QString& path) {
    window->show();
    QApplication::processEvents();
    const bool ok = window->grab().save(path);
    window->hide();
    return ok;
}

// What a tool prints (dunstctl), empty when it fails.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(5000) ? QString::fromUtf8(process.readAllStandardOutput())
                                         : QString();
}

// A call shown by the desktop's notification server, taken from the top left corner of the
// screen, where tools/screenshots-desktop.sh tells the server to put it.
bool SaveNotification(const RingWatchController& controller, const QString& path) {
    // A call as the router's syslog reports it.
    QUdpSocket().writeDatagram("TEL[**/*] InComing Call from 0312345678", QHostAddress::LocalHost,
                               controller.Syslog().Port());
    const QDeadlineTimer deadline(10000);
    while (Run(QStringLiteral("dunstctl"), {QStringLiteral("count"), QStringLiteral("displayed")})
               .trimmed() != QLatin1String("1")) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents();
        QThread::msleep(50);
    }
    QThread::msleep(500); // drawn once shown
    return QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 360, 120).save(path);
}

} // namespace

int main(int argc, char* argv[]) {
    const bool desktop = argc > 2 && QByteArray(argv[2]) == "--desktop";
    if (!desktop)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TempProfile profile;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    const QString out = QDir(profile.previousWorkDir())
                            .absoluteFilePath(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                                       : QStringLiteral("screenshots"));
    QDir().mkpath(out);

    bool ok = true;
    {
        RingWatchController controller;
        controller.options.ports.syslog = 0;
        TMainForm form(controller);
        form.FormCreate({QStringLiteral("RingWatch")});
        ok &= Save(&form, out + QStringLiteral("/ringwatch-settings.png"));
        ok &= Save(form.AboutBox, out + QStringLiteral("/ringwatch-about.png"));
    }
    {
        RingWatchController controller;
        controller.options.ports.syslog = 0;
        controller.options.sipLogPath =
            profile.workDir() + QStringLiteral("/RingWatch.log"); // not beside us
        TMainForm form(controller);
        form.FormCreate({QStringLiteral("RingWatch"), QStringLiteral("/D")});
        form.Memo1->appendPlainText(
            QStringLiteral("REGISTER sip:192.168.1.1 SIP/2.0\nCSeq: 1 REGISTER"));
        ok &= Save(&form, out + QStringLiteral("/ringwatch-settings-debug.png"));
    }
    {
        // The history window with a few calls, names from the address book.
        WriteTextFile(
            QStringLiteral("address.lst"),
            {QStringLiteral("0312345678,山田太郎"), QStringLiteral("0663334444,佐藤商店")},
            TextEncoding::Utf8);
        WriteTextFile(QStringLiteral("history.txt"),
                      {QStringLiteral("26/12/17 09:12:05,0312345678"),
                       QStringLiteral("26/12/17 10:40:51,09011112222"),
                       QStringLiteral("26/12/17 11:03:17,0663334444")},
                      TextEncoding::Utf8);
        RegWriteBool(QStringLiteral("HistoryFile"), true);
        RingWatchController controller;
        controller.options.ports.syslog = 0;
        TMainForm form(controller);
        form.FormCreate({QStringLiteral("RingWatch")});
        // As the tray menu's 着信履歴 opens it.
        form.dialogs.showModal = [&](QDialog* window) {
            ok &= Save(window, out + QStringLiteral("/ringwatch-history.png"));
        };
        form.N9->trigger();
        if (desktop)
            ok &= SaveNotification(controller, out + QStringLiteral("/ringwatch-notification.png"));
    }
    {
        // One picture per source, as the choice in 取り込み元 shows it.
        phonebookpull::TForm1 importer{ImporterSettings{}};
        const char* const names[] = {"code", "vcard", "carddav", "signin"};
        for (int source = 0; source < 4; ++source) {
            importer.SourceBox->setCurrentIndex(source);
            ok &= Save(
                &importer,
                out + QStringLiteral("/phonebookpull-%1.png").arg(QLatin1String(names[source])));
        }
    }
    {
        callprobe::TForm1 probe;
        ok &= Save(&probe, out + QStringLiteral("/callprobe.png"));
    }
    {
        // The four tray images at the sizes trays use.
        QImage sheet(4 * 40 + 8, 3 * 40 + 8, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        const int sizes[] = {16, 22, 32};
        for (int image = 0; image < 4; ++image)
            for (int row = 0; row < 3; ++row)
                painter.drawPixmap(8 + image * 40, 8 + row * 40,
                                   TrayIcon::ImageIcon(image).pixmap(sizes[row], sizes[row]));
        painter.end();
        ok &= sheet.save(out + QStringLiteral("/ringwatch-tray-icons.png"));
    }
    return ok ? 0 : 1;
}
