#include "monitor/platform/singleinstance.h"

#include "common/logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

namespace {
const QByteArray kShow = "show\n";

QString RuntimeFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close(); // removes the socket file
}

QString SingleInstance::LockPath() {
    return RuntimeFolder() + QStringLiteral("/RingWatch.lock");
}

QString SingleInstance::SocketPath() {
    return RuntimeFolder() + QStringLiteral("/RingWatch.socket");
}

bool SingleInstance::Acquire() {
    lock_ = std::make_unique<QLockFile>(LockPath());
    lock_->setStaleLockTime(0); // stale only when its process is gone
    if (!lock_->tryLock(0))
        return false;
    // The lock is ours: a socket file left beside it is a crashed instance's.
    QLocalServer::removeServer(SocketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(SocketPath())) {
        qCWarning(lcMain).noquote()
            << "later starts cannot reach this one:" << server_->errorString();
        return true;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().startsWith(kShow.trimmed()))
                    emit showRequested();
                peer->write("ok\n");
                peer->flush();
            });
        }
    });
    return true;
}

bool SingleInstance::AskToShow(int timeoutMs) {
    // The running instance takes its lock a moment before it listens: a start in that moment
    // tries again until the time is up.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(kShow);
    return socket.waitForBytesWritten(timeoutMs) && socket.waitForReadyRead(timeoutMs);
}
