#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// One RingWatch per user: a lock file "RingWatch.lock" in the user's runtime folder, held for
// the life of the process (a lock left by a crashed process is taken over). The instance that
// holds it listens on a local socket beside it, so that a later start can ask it to show its
// settings window before it ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Ours,        // this process is the only instance; it listens for later starts
        Another,     // another instance holds the lock
        Unavailable, // the lock cannot be made at all (Problem says why)
    };
    // A lock that names no process (a start killed while it made the lock, a file made by
    // hand) is taken over.
    Claim Acquire();
    QString Problem() const { return problem_; }
    // The process that holds the lock, when it names one; 0 otherwise.
    qint64 Holder() const;
    static QString LockPath();
    static QString SocketPath();
    // From a later start: asks the running instance to show its window; true when it took the
    // request.
    static bool AskToShow(int timeoutMs = 2000);

signals:
    // A later start asked for the settings window.
    void showRequested();

private:
    bool TakeOverLockWithoutProcess();
    QString WhyNoLock() const;

    std::unique_ptr<QLockFile> lock_;
    QString problem_;
    QLocalServer* server_ = nullptr;
};
