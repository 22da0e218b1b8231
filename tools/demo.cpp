// The newcomer's demo: on loopback and in a throw-away profile, a local registrar stands in
// for the router (Kamailio, as in the tests), RingWatch logs in to it, and one call comes in
// from a sample number that the address book knows. Shows what a user sees, then stops
// everything it started. Run: make demo.
#include "common/textfile.h"
#include "monitor/app/controller.h"
#include "monitor/store/regstore.h"
#include "testkit/kamailio.h"
#include "testkit/sipmessages.h"
#include "testkit/tempprofile.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QCoreApplication>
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
    TempProfile profile;
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    Say("== RingWatch demo, in " + profile.workDir());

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
        // The running program without its windows: what the tray would show is its state.
        RingWatchController ringwatch;
        ringwatch.options.ports.sipListen = 0;
        ringwatch.options.ports.sipRouter = registrar.port();
        ringwatch.options.ports.syslog = 0; // needs no privilege
        ringwatch.options.ports.relayAddress =
            QHostAddress::LocalHost; // the demo stays on this machine
        ringwatch.Start({QStringLiteral("RingWatch")});
        if (!WaitUntil([&] { return ringwatch.IsConnected(); }, 10000)) {
            Say("RingWatch did not log in:\n" + registrar.output());
            return 1;
        }
        Say("== RingWatch is logged in as extension 3; a call from 0312345678 comes in");

        UdpPeer caller;
        caller.sendTo(
            registrar.port(),
            sample::CallerInvite(registrar.port(), caller.port(),
                                 QStringLiteral("\"0312345678\" <sip:0312345678@127.0.0.1>"),
                                 QStringLiteral("demo")));
        if (!WaitUntil([] { return QFile::exists("data.txt"); }, 10000)) {
            Say("the call did not arrive");
            result = 1;
        } else {
            const CallBalloonState& balloon = ringwatch.Tray().Balloon();
            Say("== balloon: " + balloon.title + " / " +
                QString(balloon.text).replace("\r\n", " / "));
            Say("== history.txt:\n" + Show("history.txt"));
            Say("== call file data.txt:\n" + Show("data.txt"));
        }
        ringwatch.Quit();
    }
    Say("== stopping the registrar and removing the demo profile");
    return result;
}
