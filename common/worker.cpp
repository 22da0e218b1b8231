/*
 * Starts, cancels and shuts down the one thread a worker's jobs run on.
 */
#include "common/worker.h"

SerialWorker::SerialWorker(const QString& name, QObject* parent)
    : QObject(parent), context_(new QObject), stop_(std::make_shared<StopFlag>(false)) {
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
}

void SerialWorker::StartThread() {
    if (!thread_.isRunning())
        thread_.start();
}

SerialWorker::~SerialWorker() {
    stop_->store(true);
    thread_.quit();
    thread_.wait();
    delete context_; // drops the jobs that never ran
}

void SerialWorker::Cancel() {
    stop_->store(true);
    // Jobs already posted share the old flag and stay cancelled; later ones get this fresh one.
    stop_ = std::make_shared<StopFlag>(false);
}
