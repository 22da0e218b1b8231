// Renders every window of RingWatch to PNG files (for the README and for a look at the
// layout): screenshots <output folder>. Runs on the offscreen platform with a throw-away
// profile, so it touches no real settings.
#include "importer/importform.h"
#include "monitor/app/controller.h"
#include "monitor/ui/aboutbox.h"
#include "monitor/ui/mainform.h"
#include "monitor/ui/trayicon.h"
#include "probe/probeform.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

bool Save(QWidget* window, const QString& path) {
    window->show();
    QApplication::processEvents();
    const bool ok = window->grab().save(path);
    window->hide();
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(profile.path()));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    const QString out =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"))
            .absolutePath();
    QDir().mkpath(out);
    QDir::setCurrent(profile.path());

    bool ok = true;
    {
        RingWatchController controller;
        controller.ports.syslog = 0;
        TMainForm form(controller);
        form.FormCreate({QStringLiteral("RingWatch")});
        ok &= Save(&form, out + QStringLiteral("/ringwatch-settings.png"));
        ok &= Save(form.AboutBox, out + QStringLiteral("/ringwatch-about.png"));
    }
    {
        RingWatchController controller;
        controller.ports.syslog = 0;
        controller.sipLogPath = profile.filePath(QStringLiteral("RingWatch.log")); // not beside us
        TMainForm form(controller);
        form.FormCreate({QStringLiteral("RingWatch"), QStringLiteral("/D")});
        form.Memo1->appendPlainText(
            QStringLiteral("REGISTER sip:192.168.1.1 SIP/2.0\nCSeq: 1 REGISTER"));
        ok &= Save(&form, out + QStringLiteral("/ringwatch-settings-debug.png"));
    }
    {
        phonebookpull::TForm1 importer{ImporterSettings{}};
        ok &= Save(&importer, out + QStringLiteral("/phonebookpull.png"));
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
