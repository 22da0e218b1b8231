#include "monitor/app/programrun.h"

#include "common/logging.h"

#include <QCoreApplication>

ProgramRun::ProgramRun(QCoreApplication& app) : app_(app) {
    QString error;
    if (!quitSignals_.Install(&error))
        qCWarning(lcMain).noquote() << "quit signals not handled:" << error;
}

ProgramRun::~ProgramRun() = default;

bool ProgramRun::Claim() {
    if (!instance_.Acquire()) {
        SingleInstance::AskToShow();
        return false;
    }
    controller_ = std::make_unique<RingWatchController>();
    connect(controller_.get(), &RingWatchController::finished, &app_, &QCoreApplication::quit,
            Qt::QueuedConnection);
    OnShowRequest(&app_, [] {
        qCInfo(lcMain, "another start asked for the settings window; this RingWatch runs "
                       "without windows");
    });
    return true;
}

void ProgramRun::OnQuitSignal(QObject* context, std::function<void()> end) {
    quitBound_ = true;
    quitSignals_.EndWith(context, std::move(end));
}

void ProgramRun::OnShowRequest(QObject* context, std::function<void()> show) {
    disconnect(&instance_, &SingleInstance::showRequested, nullptr, nullptr);
    connect(&instance_, &SingleInstance::showRequested, context, std::move(show));
}

int ProgramRun::Exec() {
    if (!quitBound_)
        OnQuitSignal(controller_.get(), [this] { controller_->Quit(); });
    return app_.exec();
}
