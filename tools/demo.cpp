// The newcomer's demo: on loopback and in a throw-away profile, a local registrar stands in
// for the router (Kamailio, as in the tests), RingWatch logs in to it, and one call comes in
// from a sample number that the address book knows. Shows what a user sees, then stops
// everything it started. Run: make demo.
#include "common/textfile.h"
#include "monitor/shell/mainform.h"
#include "monitor/shell/regstore.h"
#include "monitor/shell/settings.h"
#include "monitor/shell/trayicon.h"
#include "monitor/sip/sipclient.h"
#include "tests/support/kamailio.h"
#include "tests/support/udppeer.h"
#include "tests/support/wait.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void Say(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

QString Show(const QString& path) {
    TextFileContent content;
    return ReadTextFile(path, &content) ? "  " + content.lines.join("\n  ") : "  (missing)";
}

} // namespace

int main(int argc, char* argv[]) {
    const bool display =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(profile.path()));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    QDir::setCurrent(profile.path());
    Say("== RingWatch demo, in " + profile.path());

    if (KamailioRegistrar::Binary().isEmpty()) {
        Say("kamailio is not installed: run scripts/install-deps first");
        return 1;
    }
    KamailioRegistrar registrar;
    QString error;
    if (!registrar.Start(FreeUdpPort(), QStringLiteral("demo.local"), QStringLiteral("demo-pw"),
                         &error)) {
        Say("the registrar did not start: " + error);
        return 1;
    }
    Say(QStringLiteral("== registrar (stands in for the router) on 127.0.0.1:%1")
            .arg(registrar.port()));

    RegWriteString("Domain", "127.0.0.1");
    RegWriteProtected("Password", "demo-pw");
    RegWriteBool("AutoConnect", true);
    RegWriteBool("HistoryFile", true);
    WriteTextFile("address.lst", {QStringLiteral("0312345678,山田商店")}, TextEncoding::Cp932);
    Say("== address.lst: 0312345678 is 山田商店");

    int result = 0;
    {
        TMainForm form;
        form.sipListenPort = 0;
        form.sipRouterPort = registrar.port();
        form.syslogPort = 0;                         // needs no privilege
        form.relayAddress = QHostAddress::LocalHost; // the demo stays on this machine
        form.FormCreate({QStringLiteral("RingWatch")});
        if (!WaitUntil([&] { return form.sip->IsConnected(); }, 10000)) {
            Say("RingWatch did not log in:\n" + registrar.output());
            return 1;
        }
        Say("== RingWatch is logged in as extension 3; a call from 0312345678 comes in");

        UdpPeer caller;
        caller.sendTo(registrar.port(),
                      QStringLiteral("INVITE sip:3@127.0.0.1:%1 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 127.0.0.1:%2;branch=z9hG4bKdemo\r\n"
                                     "Max-Forwards: 70\r\n"
                                     "From: \"0312345678\" <sip:0312345678@127.0.0.1>;tag=demo\r\n"
                                     "To: \"0501234567\" <sip:3@127.0.0.1>\r\n"
                                     "Call-ID: demo@127.0.0.1\r\nCSeq: 1 INVITE\r\n"
                                     "Content-Length: 0\r\n\r\n")
                          .arg(registrar.port())
                          .arg(caller.port())
                          .toUtf8());
        if (!WaitUntil([] { return QFile::exists("data.txt"); }, 10000)) {
            Say("the call did not arrive");
            result = 1;
        } else {
            Say("== balloon: " + form.TrayIcon1->balloonTitle() + " / " +
                form.TrayIcon1->balloonText().replace("\r\n", " / ") +
                (form.TrayIcon1->hasSystemTray() ? "" : "  (no system tray here)"));
            Say("== history.txt:\n" + Show("history.txt"));
            Say("== call file data.txt:\n" + Show("data.txt"));
            if (display)
                SpinEvents(5000); // time to see the balloon
        }
    }
    Say("== stopping the registrar and removing the demo profile");
    return result;
}
