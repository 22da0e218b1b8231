#include "testkit/netns.h"

#include <QProcess>
#include <sched.h>

std::string EnterTestNetwork(const QStringList& ipCommands) {
    if (::unshare(CLONE_NEWNET) != 0)
        return "cannot make a network namespace here (needs root)";
    for (const QString& command : ipCommands) {
        QProcess ip;
        ip.start("ip", command.split(' '));
        if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit ||
            ip.exitCode() != 0)
            return "ip " + command.toStdString() + " failed";
    }
    return std::string();
}
