#include "monitor/app/programrun.h"

#include "common/logging.h"
#include "common/statelines.h"

#include <QCoreApplication>

ProgramRun::ProgramRun(QCoreApplication& app) : app_(app) {
    QString error;
    if (!quitSignals_.Install(&error))
        qCWarning(lcMain).noquote() << "quit signals not handled:" << error;
    // State lines folded for a while: their counts are said once their minutes are over.
    connect(&foldedStates_, &QTimer::timeout, this, [] { SayFoldedStates(); });
    foldedStates_.start(60 * 1000);
}

ProgramRun::~ProgramRun() {
    SayFoldedStates(true);
}

std::optional<int> ProgramRun::Claim() {
    switch (instance_.Acquire()) {
    case SingleInstance::Claim::Ours:
        break;
    case SingleInstance::Claim::Another:
        if (SingleInstance::AskToShow())
            return 0;
        qCWarning(lcMain).noquote()
            << QStringLiteral("the lock %1 is held by process %2, which does not answer; "
                              "RingWatch does not start beside it")
                   .arg(SingleInstance::LockPath())
                   .arg(instance_.Holder());
        return 1;
    case SingleInstance::Claim::Unavailable:
        qCWarning(lcMain).noquote()
            << "RingWatch cannot start: its single-instance lock" << SingleInstance::LockPath()
            << "cannot be had:" << instance_.Problem();
        return 1;
    }
    controller_ = std::make_unique<RingWatchController>();
    // Queued, so a finish reported before exec() starts is kept until the loop runs; a direct
    // quit() at that moment would have no effect.
    connect(controller_.get(), &RingWatchController::finished, &app_, &QCoreApplication::quit,
            Qt::QueuedConnection);
    OnShowRequest(&app_, [] {
        qCInfo(lcMain, "another start asked for the settings window; this RingWatch runs "
                       "without windows");
    });
    return std::nullopt;
}

void ProgramRun::OnQuitSignal(QObject* context, std::function<void()> end) {
    quitBound_ = true;
    quitSignals_.EndWith(context, std::move(end));
}

void ProgramRun::OnShowRequest(QObject* context, std::function<void()> show) {
    // Dropping the earlier handler first keeps one handler per request: Claim binds the logging
    // one, and a later caller's replaces it instead of running beside it.
    disconnect(&instance_, &SingleInstance::showRequested, nullptr, nullptr);
    connect(&instance_, &SingleInstance::showRequested, context, std::move(show));
}

int ProgramRun::Exec() {
    // A handler bound by the caller before Exec stays.
    if (!quitBound_)
        OnQuitSignal(controller_.get(), [this] { controller_->Quit(); });
    return app_.exec();
}
