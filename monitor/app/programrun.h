#pragma once

#include "monitor/app/controller.h"
#include "monitor/platform/quitsignals.h"
#include "monitor/platform/singleinstance.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QCoreApplication;

// One run of RingWatch, with windows or without: the quit signals first (one that comes during
// start-up waits for the event loop), one instance per user, then the controller, which ends
// the event loop when its work is done.
class ProgramRun : public QObject {
    Q_OBJECT
public:
    explicit ProgramRun(QCoreApplication& app);
    ~ProgramRun() override;

    // Nothing when this process is the one RingWatch of its user and goes on. Else the exit
    // status it ends with at once: 0 when another RingWatch runs already (it was asked to show
    // its settings window), 1 when the lock cannot be had or its holder does not answer (said
    // on standard error).
    std::optional<int> Claim();
    RingWatchController& Controller() { return *controller_; }

    // What a quit signal (SIGTERM, SIGINT, SIGHUP) does, once: by default (bound at Exec) the
    // controller's Quit.
    void OnQuitSignal(QObject* context, std::function<void()> end);
    // What a later start's request for the settings window does: by default it is said.
    void OnShowRequest(QObject* context, std::function<void()> show);

    int Exec();

private:
    QCoreApplication& app_;
    QuitSignals quitSignals_;
    SingleInstance instance_;
    std::unique_ptr<RingWatchController> controller_;
    QTimer foldedStates_;
    bool quitBound_ = false;
};
