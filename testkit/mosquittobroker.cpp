/*
 * Runs a broker process from files generated in a temporary folder and drives command-line clients
 * against it. Starting with options stores them, picks a port and writes the configuration, then
 * goes on to the plain Start, which launches the process and waits for a connection. The plain
 * Start reuses that port and those files, so it needs an earlier successful start with options.
 * The subscriber, a process that stays, and the publisher, a process per message, share the
 * building of their login arguments.
 */
#include "testkit/mosquittobroker.h"

#include "testkit/process.h"
#include "testkit/wait.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Port 0 lets the kernel choose. The listener closes on return, which frees the number for the
// broker to bind. 0 means failure, and Start checks for it.
quint16 FreeTcpPort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

bool TakesConnections(const QString& address, quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), port);
    return socket.waitForConnected(200);
}

} // namespace

// Stopped here because QProcess's own destructor would kill the broker, leaving it no chance to
// save its sessions.
MosquittoBroker::~MosquittoBroker() {
    Stop();
}

QString MosquittoBroker::Binary() {
    return FindProgram(QStringLiteral("mosquitto"));
}

bool MosquittoBroker::WriteConfig(QString* error) {
    // With per_listener_settings false, the login and ACL lines further down hold for all
    // listeners, so they are written once.
    QByteArray config = "per_listener_settings false\n"
                        "persistence true\npersistence_location " +
                        dir_.path().toUtf8() +
                        "/\nlog_dest stderr\nlog_type error\nlog_type warning\n"
                        "log_type notice\nlog_type information\n";
    // Started as root it would change to the user "mosquitto", who cannot read the test's
    // folder: it stays the test's user.
    if (const passwd* user = ::getpwuid(::getuid()))
        config += "user " + QByteArray(user->pw_name) + "\n";
    for (const QString& address : options_.addresses) {
        config += "listener " + QByteArray::number(port_) + ' ' + address.toUtf8() + '\n';
        if (!options_.certFile.isEmpty())
            config += "certfile " + options_.certFile.toUtf8() + "\nkeyfile " +
                      options_.keyFile.toUtf8() + "\n";
    }
    if (options_.users.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        config += "allow_anonymous false\npassword_file " + dir_.filePath("passwd").toUtf8() +
                  "\nacl_file " + dir_.filePath("acl").toUtf8() + "\n";
        QByteArray acl;
        // A file left by an earlier start would keep its users, and its presence would suppress
        // the "-c" below.
        QFile::remove(dir_.filePath("passwd"));
        for (const User& user : options_.users) {
            QProcess passwd;
            const QString file = dir_.filePath("passwd");
            // "-b" takes the password from the command line instead of asking for it. For the
            // first user the arguments become "-b -c file name password"; a "-c" for later users
            // would empty the file again.
            QStringList arguments{"-b", file, user.name, user.password};
            if (!QFile::exists(file))
                arguments.insert(1, "-c"); // the first user makes the file
            passwd.setProcessChannelMode(QProcess::MergedChannels);
            passwd.start(QStringLiteral("mosquitto_passwd"), arguments);
            if (!passwd.waitForFinished(10000) || passwd.exitCode() != 0) {
                *error = "mosquitto_passwd failed: " + QString::fromLocal8Bit(passwd.readAll());
                return false;
            }
            // Topic lines apply to the user line above them. A user "a" who may read "x/#" yields
            // "user a" and "topic read x/#"; what no line grants is refused.
            acl += "user " + user.name.toUtf8() + "\n";
            for (const QString& topic : user.read)
                acl += "topic read " + topic.toUtf8() + "\n";
            for (const QString& topic : user.write)
                acl += "topic write " + topic.toUtf8() + "\n";
        }
        if (!WriteText(dir_.filePath("acl"), acl)) {
            *error = "cannot write the ACL";
            return false;
        }
    }
    if (!WriteText(dir_.filePath("mosquitto.conf"), config)) {
        *error = "cannot write the configuration";
        return false;
    }
    return true;
}

bool MosquittoBroker::Start(const Options& options, QString* error) {
    options_ = options;
    port_ = FreeTcpPort();
    if (port_ == 0) {
        *error = "no free port";
        return false;
    }
    // The process is launched only when every file it reads has been written.
    return WriteConfig(error) && Start(error);
}

// The death signal is tied to the thread that starts the process, not to the whole test, so call
// this from a thread that outlives the broker.
bool MosquittoBroker::Start(QString* error) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes takes its broker with it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start(Binary(), {"-c", dir_.filePath("mosquitto.conf")});
    if (!process_.waitForStarted(5000)) {
        *error = "mosquitto did not start: " + process_.errorString();
        return false;
    }
    // A broker that exits, for example over a bad configuration, ends the wait at once instead of
    // after 10 s; the second IsRunning tells the two outcomes apart. The first address alone is
    // probed, so the list needs at least one.
    if (WaitUntil(
            [&] { return !IsRunning() || TakesConnections(options_.addresses.value(0), port_); },
            10000) &&
        IsRunning())
        return true;
    *error = "mosquitto does not take connections:\n" + output();
    Stop();
    return false;
}

void MosquittoBroker::Stop() {
    output();
    StopProcess(process_); // SIGTERM first: it saves its sessions
}

// Reading empties the process's buffer, so the text is gathered in output_. Each call returns
// everything collected so far, earlier runs included.
QString MosquittoBroker::output() {
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}

namespace {

// An empty user means an anonymous login, and the password is then ignored.
QStringList ClientArguments(const QString& host, quint16 port, const QString& user,
                            const QString& password, const QString& caFile) {
    QStringList arguments{"-h", host, "-p", QString::number(port)};
    if (!user.isEmpty())
        arguments << "-u" << user << "-P" << password;
    if (!caFile.isEmpty())
        arguments << "--cafile" << caFile;
    return arguments;
}

} // namespace

MqttSubscriber::~MqttSubscriber() {
    StopProcess(process_);
}

bool MqttSubscriber::Start(QString* error) {
    QStringList arguments = ClientArguments(host, port_, user, password, caFile);
    arguments << "-v"
              << "-q"
              << "1";
    for (const QString& topic : topics_)
        arguments << "-t" << topic;
    // Keeps error text out of standard output, which Messages reads as received messages.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("mosquitto_sub"), arguments);
    if (!process_.waitForStarted(5000)) {
        *error = "mosquitto_sub did not start";
        return false;
    }
    // No word is said when it is subscribed: a short wait stands in for it, and a failure to
    // connect ends it.
    SpinEvents(300);
    if (process_.state() != QProcess::Running) {
        *error = "mosquitto_sub ended: " + QString::fromLocal8Bit(process_.readAllStandardError());
        return false;
    }
    return true;
}

// The raw bytes are kept and decoded afresh on each call, so a UTF-8 character split between two
// reads still comes out whole. From "a 1\na 2\na" the result is "a 1" and "a 2"; the last "a"
// waits for its newline. A payload with line breaks counts as several entries.
QStringList MqttSubscriber::Messages() {
    received_ += process_.readAllStandardOutput();
    QStringList lines = QString::fromUtf8(received_).split(u'\n');
    if (!lines.isEmpty() && !received_.endsWith('\n'))
        lines.removeLast(); // a line still on its way
    lines.removeAll(QString());
    return lines;
}

bool PublishMqtt(quint16 port, const QString& topic, const QByteArray& payload) {
    return PublishMqtt(MqttLogin(), port, topic, payload);
}

bool PublishMqtt(const MqttLogin& login, quint16 port, const QString& topic,
                 const QByteArray& payload) {
    QProcess publisher;
    QStringList arguments =
        ClientArguments(login.host, port, login.user, login.password, login.caFile);
    // "-s" sends all of standard input as one message, so the payload may contain line breaks.
    arguments << "-q"
              << "1"
              << "-t" << topic << "-s";
    publisher.start(QStringLiteral("mosquitto_pub"), arguments);
    if (!publisher.waitForStarted(5000))
        return false;
    publisher.write(payload);
    // mosquitto_pub reads until end of file; without this it would wait for more until the time
    // limit below.
    publisher.closeWriteChannel();
    return publisher.waitForFinished(10000) && publisher.exitCode() == 0;
}
