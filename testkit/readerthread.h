#pragma once

#include <atomic>
#include <functional>
#include <thread>

// A thread of its own that waits on a file descriptor and calls `read` each time it is readable,
// so that what arrives is timed when it arrives, not when a test looks. Stops when `read`
// returns false or on Stop, which also closes the descriptor.
class ReaderThread {
public:
    ReaderThread() = default;
    ~ReaderThread() { Stop(); }
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // Takes the descriptor over.
    void Start(int fd, std::function<bool(int fd)> read);
    void Stop();
    bool running() const { return thread_.joinable(); }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
