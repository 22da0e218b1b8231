#include "monitor/platform/addresswatch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

AddressWatch::AddressWatch(QObject* parent) : QObject(parent), settle_(new QTimer(this)) {
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, &AddressWatch::changed);
}

AddressWatch::~AddressWatch() {
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

bool AddressWatch::Start(QString* error) {
    if (fd_ >= 0)
        return true;
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    sockaddr_nl local = {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &AddressWatch::Read);
    return true;
}

void AddressWatch::Read() {
    char buffer[8192];
    bool any = false;
    while (::recv(fd_, buffer, sizeof(buffer), 0) > 0)
        any = true; // what changed is read again from the interfaces themselves
    if (any)
        settle_->start(debounceMs);
}
