#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Writes that must reach the disk but must not hold up the caller (the call log, the settings,
// the sync of the call file): jobs run one after another in the order posted, on a thread of
// their own that starts with the first job. Drain waits until every job posted so far is done
// (the end of the program); the destructor drains too.
class FileSaver {
public:
    FileSaver() = default;
    ~FileSaver();
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    void Post(std::function<void()> job);
    void Drain();
    // Jobs posted and not finished yet.
    int Pending() const;

private:
    void Loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> waiting_;
    bool running_ = false; // a job runs now
    bool stopping_ = false;
    std::thread thread_;
};
