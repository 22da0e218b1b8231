/*
 * Runs queued jobs on one worker thread, with the queue and both flags under one mutex. wake_
 * tells the worker of a job or the end; idle_ tells Drain that nothing waits or runs.
 */
#include "common/filesaver.h"

FileSaver::~FileSaver() {
    Drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FileSaver::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { Loop(); });
        waiting_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void FileSaver::Drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && !running_; });
}

int FileSaver::Pending() const {
    std::lock_guard lock(mutex_);
    return int(waiting_.size()) + (running_ ? 1 : 0);
}

void FileSaver::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty())
            return; // stopping, nothing left
        std::function<void()> job = std::move(waiting_.front());
        waiting_.pop_front();
        // Set before the lock is released, so that Drain and Pending still count the job just
        // taken off the queue.
        running_ = true;
        // Unlocked during the job, so that Post need not wait for a slow write.
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        if (waiting_.empty())
            idle_.notify_all();
    }
}
