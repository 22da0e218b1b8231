#include "monitor/platform/singleinstance.h"

#include "common/logging.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>

namespace {
const QByteArray kShow = "show\n";
constexpr int kNamelessLockMs = 1000; // a lock that names no process this long is nobody's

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

SingleInstance::Claim SingleInstance::Acquire() {
    lock_ = std::make_unique<QLockFile>(LockPath());
    lock_->setStaleLockTime(0); // stale only when its process is gone
    if (!lock_->tryLock(0) && !TakeOverLockWithoutProcess()) {
        if (lock_->error() == QLockFile::LockFailedError)
            return Claim::Another;
        problem_ = WhyNoLock();
        return Claim::Unavailable;
    }
    // The lock is ours: a socket file left beside it is a crashed instance's.
    QLocalServer::removeServer(SocketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(SocketPath())) {
        qCWarning(lcMain).noquote()
            << "later starts cannot reach this one:" << server_->errorString();
        return Claim::Ours;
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
    return Claim::Ours;
}

bool SingleInstance::TakeOverLockWithoutProcess() {
    if (lock_->error() != QLockFile::LockFailedError || Holder() != 0)
        return false;
    // A lock being made this moment names its process a moment later: only one that has
    // named none for a while is taken over.
    const QFileInfo lock(LockPath());
    const qint64 age = lock.lastModified().msecsTo(QDateTime::currentDateTime());
    if (age >= 0 && age < kNamelessLockMs) {
        QThread::msleep(kNamelessLockMs - age);
        if (Holder() != 0)
            return false;
    }
    if (!lock_->removeStaleLockFile())
        return false;
    qCInfo(lcMain).noquote() << "removed the lock" << LockPath() << "that named no process";
    return lock_->tryLock(0);
}

qint64 SingleInstance::Holder() const {
    qint64 pid = 0;
    QString host, application;
    return lock_ && lock_->getLockInfo(&pid, &host, &application) ? pid : 0;
}

QString SingleInstance::WhyNoLock() const {
    const QString folder = QFileInfo(LockPath()).absolutePath();
    if (lock_->error() == QLockFile::PermissionError)
        return QStringLiteral("%1 cannot be written (no permission)").arg(folder);
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() <= 0)
        return QStringLiteral("%1 is full").arg(folder);
    return QStringLiteral("%1 cannot be made in %2").arg(QFileInfo(LockPath()).fileName(), folder);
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
