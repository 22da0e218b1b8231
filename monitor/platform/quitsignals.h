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

    // False (and why) when the handlers could not be installed.
    bool Install(QString* error);
    // Installs the handlers (a failure is said on standard error) and, at the first signal,
    // says which one came and runs end.
    void EndWith(QObject* context, std::function<void()> end);
    static const char* Name(int signal); // "SIGTERM", ...

signals:
    void received(int signal);

private:
    void ReadPipe();
    std::unique_ptr<QSocketNotifier> notifier_;
};
