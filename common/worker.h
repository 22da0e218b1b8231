#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

// Slow work (an e-mail, an echo request, an HTTP request) off the thread that owns the worker:
// jobs run one after another, in the order they were posted, on a thread of the worker's own,
// and each job's result comes back to the owner's thread by a queued call. The owner never
// waits and never spins a nested event loop.
class SerialWorker : public QObject {
public:
    // Set when the owner gives up on the jobs posted so far (Cancel, or the worker going away);
    // long jobs look at it and end early.
    using StopFlag = std::atomic<bool>;

    explicit SerialWorker(const QString& name, QObject* parent = nullptr);
    // Stops what runs (through its flag), drops what waits and waits for the thread to end.
    ~SerialWorker() override;

    // job runs on the worker thread; done gets its result on the owner's thread, unless the
    // worker has gone away meanwhile.
    template <typename Result>
    void Run(std::function<Result(const StopFlag&)> job, std::function<void(Result)> done) {
        ++pending_;
        StartThread();
        std::shared_ptr<StopFlag> stop = stop_;
        QMetaObject::invokeMethod(
            context_,
            [this, stop, job = std::move(job), done = std::move(done)] {
                Result result = job(*stop);
                // The owner object outlives this job: its destructor waits for the thread.
                QMetaObject::invokeMethod(
                    this,
                    [this, result = std::move(result), done] {
                        --pending_;
                        if (done)
                            done(result);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    // The jobs posted so far give up (their flag is set); later ones run normally.
    void Cancel();
    // Jobs posted whose result has not come back yet.
    int Pending() const { return pending_; }

private:
    // The thread starts with the first job: many runs never send a mail.
    void StartThread();

    QThread thread_;
    QObject* context_; // lives on thread_; jobs are queued to it
    std::shared_ptr<StopFlag> stop_;
    int pending_ = 0;
};
