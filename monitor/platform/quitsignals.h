#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM (systemctl stop), SIGINT (Ctrl-C) and SIGHUP (the session ends) as a Qt signal on the
// thread that made the object, so that the program can end as its own 終了 does: files saved,
// lock freed. The handler only writes the signal number into a pipe (the one thing a signal
// handler may safely do); the event loop reads it. One object per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Installs the handlers; false (and why) when they could not be. Done first thing, so that a
    // signal that comes during start-up waits in the pipe instead of killing the process.
    bool Install(QString* error);
    // At each signal, says which one came and runs end. Installs the handlers first when that
    // has not been done (a failure is said on standard error).
    void EndWith(QObject* context, std::function<void()> end);
    static const char* Name(int signal); // "SIGTERM", ...

signals:
    void received(int signal);

private:
    void ReadPipe();
    std::unique_ptr<QSocketNotifier> notifier_;
};
