#include "common/worker.h"
#include "testkit/wait.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Jobs run on the worker's thread, one after another; results come back on the owner's thread
// in the order the jobs were posted.
TEST(SerialWorker, RunsOffTheOwnersThreadAndReportsInOrder) {
    SerialWorker worker("test worker");
    QList<int> results;
    QList<QThread*> jobThreads;
    QThread* const owner = QThread::currentThread();
    bool doneOnOwner = true;
    for (int i = 0; i < 20; ++i)
        worker.Run<int>(
            [i, &jobThreads](const SerialWorker::StopFlag&) {
                jobThreads.append(QThread::currentThread()); // one thread: no race between jobs
                return i;
            },
            [&](int result) {
                doneOnOwner &= QThread::currentThread() == owner;
                results.append(result);
            });
    EXPECT_EQ(worker.Pending(), 20);
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 20; }));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(results[i], i);
    EXPECT_TRUE(doneOnOwner);
    EXPECT_NE(jobThreads.first(), owner);
    EXPECT_EQ(jobThreads.count(jobThreads.first()), 20);
    EXPECT_EQ(worker.Pending(), 0);
}

// The owner goes on while a job blocks.
TEST(SerialWorker, OwnerNeverWaitsForAJob) {
    SerialWorker worker("test worker");
    QSemaphore release;
    bool done = false;
    worker.Run<bool>([&](const SerialWorker::StopFlag&) { return release.tryAcquire(1, 10000); },
                     [&](bool acquired) { done = acquired; });
    bool ownerRan = false;
    QTimer::singleShot(0, [&] { ownerRan = true; });
    EXPECT_TRUE(WaitUntil([&] { return ownerRan; }));
    EXPECT_FALSE(done) << "the job still waits";
    release.release();
    EXPECT_TRUE(WaitUntil([&] { return done; }));
}

// Cancel sets the flag of the jobs posted so far; a job posted after it runs normally.
TEST(SerialWorker, CancelStopsTheJobsPostedSoFar) {
    SerialWorker worker("test worker");
    QSemaphore started;
    QList<QString> results;
    auto waitForStop = [&](const SerialWorker::StopFlag& stop) {
        started.release();
        for (int i = 0; i < 1000 && !stop; ++i)
            QThread::msleep(10);
        return QString(stop ? "stopped" : "ran out");
    };
    worker.Run<QString>(waitForStop, [&](const QString& r) { results.append(r); });
    ASSERT_TRUE(started.tryAcquire(1, 5000));
    worker.Cancel();
    worker.Run<QString>(
        [](const SerialWorker::StopFlag& stop) { return QString(stop ? "x" : "fresh"); },
        [&](const QString& r) { results.append(r); });
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (QList<QString>{"stopped", "fresh"}));
}

// A worker that goes away stops its running job and never calls back into a dead owner.
TEST(SerialWorker, GoingAwayStopsTheRunningJob) {
    auto worker = std::make_unique<SerialWorker>("test worker");
    QSemaphore started;
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    bool called = false;
    worker->Run<int>(
        [&started, stopped](const SerialWorker::StopFlag& stop) {
            started.release();
            while (!stop)
                QThread::msleep(5);
            *stopped = true;
            return 1;
        },
        [&](int) { called = true; });
    ASSERT_TRUE(started.tryAcquire(1, 5000));
    worker.reset();
    EXPECT_TRUE(*stopped);
    SpinEvents(50);
    EXPECT_FALSE(called);
}

} // namespace
