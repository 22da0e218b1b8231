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

    // True when this process is the only instance; it then listens for later starts.
    bool Acquire();
    static QString LockPath();
    static QString SocketPath();
    // From a later start: asks the running instance to show its window; true when it took the
    // request.
    static bool AskToShow(int timeoutMs = 2000);

signals:
    // A later start asked for the settings window.
    void showRequested();

private:
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
