#include "testkit/readerthread.h"

#include <poll.h>
#include <unistd.h>

void ReaderThread::Start(int fd, std::function<bool(int fd)> read) {
    Stop();
    fd_ = fd;
    stop_ = false;
    thread_ = std::thread([this, read = std::move(read)] {
        // A short poll, so that Stop is seen soon when nothing arrives.
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && !read(fd_))
                return;
        }
    });
}

void ReaderThread::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
