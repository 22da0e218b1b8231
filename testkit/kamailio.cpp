/*
 * Runs Kamailio from a configuration made out of a template and reports it ready once it replies
 * to a SIP request. Start fills the placeholders from its arguments and from options, so options
 * must be set before the call. The configuration and the pid file lie in dir_, and the child's
 * merged output is gathered by output() for error texts. Stop serves both the destructor and a
 * Start that got no reply.
 */
#include "testkit/kamailio.h"
#include "testkit/process.h"

#include "testkit/udppeer.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// A REGISTER without valid credentials is challenged and ends there; the next one, with the
// digest, reaches save, and lookup later finds that contact for an INVITE. @EXPIRES@ must stay
// below the loadmodule lines, because modparam needs its module loaded.
const char* const kConfig = R"(#!KAMAILIO
debug=2
log_stderror=yes
children=1
disable_tcp=yes
listen=udp:@ADDRESS@:@PORT@
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "pv.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "auth.so"
loadmodule "xlog.so"
modparam("auth", "qop", "auth")
@EXPIRES@

request_route {
    if (is_method("REGISTER")) {
        if (!pv_www_authenticate("@REALM@", "@PASSWORD@", "0")) {
            www_challenge("@REALM@", "1");
            exit;
        }
        if (!save("location")) sl_reply_error();
        @SAVED@
        exit;
    }
    if (is_method("OPTIONS")) {
        sl_send_reply("200", "OK");
        exit;
    }
    if (is_method("INVITE")) {
        if (!lookup("location")) {
            sl_send_reply("404", "Not Found");
            exit;
        }
        t_relay();
        exit;
    }
    if (is_method("ACK|CANCEL|BYE")) {
        t_relay();
        exit;
    }
    sl_send_reply("405", "Method Not Allowed");
}
)";

} // namespace

KamailioRegistrar::~KamailioRegistrar() {
    Stop();
}

QString KamailioRegistrar::Binary() {
    return FindProgram(QStringLiteral("kamailio"));
}

bool KamailioRegistrar::Start(quint16 port, const QString& realm, const QString& password,
                              QString* error, const QString& address) {
    port_ = port;
    // Values go in verbatim, and realm and password land inside quoted strings, so they must hold
    // no double quote. With maxExpires 60 a phone asking for 3600 s is granted 60. The @SAVED@
    // text begins with "else" because it continues the if around save.
    QString config = QString::fromUtf8(kConfig);
    config.replace("@ADDRESS@", address)
        .replace("@PORT@", QString::number(port))
        .replace("@REALM@", realm)
        .replace("@PASSWORD@", password)
        .replace("@EXPIRES@", options.maxExpires > 0
                                  ? QStringLiteral("modparam(\"registrar\", \"min_expires\", 1)\n"
                                                   "modparam(\"registrar\", \"max_expires\", %1)")
                                        .arg(options.maxExpires)
                                  : QString())
        .replace("@SAVED@", options.logSaves
                                ? QStringLiteral("else xlog(\"L_ERR\", \"SAVED <$ct>\\n\");")
                                : QString());
    QFile file(dir_.filePath("kamailio.cfg"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        *error = "cannot write the configuration";
        return false;
    }
    // Flushes the buffered text to disk before the child reads it.
    file.close();

    process_.setProcessChannelMode(QProcess::MergedChannels);
    // -DD keeps Kamailio in the foreground, so process_ stays its main process and its state can
    // be relied on below.
    process_.start(Binary(), {"-f", file.fileName(), "-DD", "-E", "-m", "32", "-M", "4", "-Y",
                              dir_.path(), "-P", dir_.filePath("kamailio.pid")});
    if (!process_.waitForStarted(5000)) {
        *error = "kamailio did not start: " + process_.errorString();
        return false;
    }
    // Ready when it answers an OPTIONS request (bounded: 40 tries).
    UdpPeer probe;
    // Hides the member options from here on. The Via header carries the probe's own port, because
    // the reply goes back there.
    const QByteArray options =
        QStringLiteral("OPTIONS sip:127.0.0.1:%1 SIP/2.0\r\nVia: SIP/2.0/UDP "
                       "127.0.0.1:%2;branch=z9hG4bKprobe%3\r\n"
                       "From: <sip:probe@127.0.0.1>;tag=1\r\nTo: <sip:127.0.0.1>\r\nCall-ID: "
                       "probe@127.0.0.1\r\n"
                       "CSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n")
            .arg(port)
            .arg(probe.port())
            .arg(port)
            .toUtf8();
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (process_.state() != QProcess::Running)
            break;
        // A datagram sent before the server listens is lost, so each try sends the request again.
        probe.sendTo(QHostAddress(address), port, options);
        if (probe.receive(250).startsWith("SIP/2.0 200"))
            return true;
    }
    *error = "kamailio does not answer:\n" + output();
    Stop();
    return false;
}

void KamailioRegistrar::Stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    StopProcess(process_);
}

QString KamailioRegistrar::output() {
    // readAll empties the process's buffer, so the pieces are kept in output_; a second Start adds
    // to the same text.
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}
