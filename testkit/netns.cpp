/*
 * Builds a private network by running ip commands one after another, stopping at the first that
 * fails. EnterTestNetwork changes namespace before it runs them, so the ip processes inherit the
 * new one and the machine's own network stays untouched.
 */
#include "testkit/netns.h"

#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QThread>
#include <sched.h>

namespace {

// The `ip` commands that make the adapters: each made and addressed first, then set up.
QList<QStringList> Steps(const QList<TestAdapter>& adapters) {
    QList<QStringList> steps = {{"link", "set", "lo", "up"}};
    for (const TestAdapter& a : adapters) {
        steps.append(
            a.bridge ? QStringList{"link", "add", a.name, "type", "bridge"}
                     : QStringList{"link", "add", a.name, "type", "veth", "peer", "name", a.peer});
        if (!a.mac.isEmpty())
            steps.append({"link", "set", a.name, "address", a.mac});
        for (const QString& address : a.addresses) {
            const QStringList words = address.split(u' ', Qt::SkipEmptyParts);
            steps.append(QStringList{"addr", "add", words.value(0), "dev", a.name} + words.mid(1));
        }
    }
    for (const TestAdapter& a : adapters) {
        if (a.up && !a.bridge)
            steps.append({"link", "set", a.peer, "up"});
        if (a.up)
            steps.append({"link", "set", a.name, "up"});
    }
    return steps;
}

// An unknown name gives an invalid interface without flags, hence false.
bool Running(const QString& name) {
    return QNetworkInterface::interfaceFromName(name).flags().testFlag(
        QNetworkInterface::IsRunning);
}

} // namespace

TestAdapter LanAdapter() {
    TestAdapter adapter;
    adapter.addresses = {QStringLiteral("192.0.2.5/24")};
    return adapter;
}

std::string EnterTestNetwork(const QList<TestAdapter>& adapters) {
    // unshare moves the calling thread alone; threads already running stay in the old namespace,
    // so call this before starting others.
    if (::unshare(CLONE_NEWNET) != 0)
        return "cannot make a network namespace here (needs root)";
    QString why;
    for (const QStringList& step : Steps(adapters))
        if (!RunIp(step, &why))
            return why.toStdString();
    // One limit of 5 s for all adapters together. Bridges are left out, having no carrier until a
    // host joins.
    QDeadlineTimer deadline(5000);
    for (const TestAdapter& a : adapters)
        while (a.up && !a.bridge && !Running(a.name) && !deadline.hasExpired())
            QThread::msleep(10);
    return std::string();
}

bool RunIp(const QStringList& arguments, QString* why) {
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    const bool done =
        ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    if (!done && why)
        *why = QStringLiteral("ip ") + arguments.join(u' ') + QStringLiteral(" failed");
    return done;
}
