/*
 * Listens on a netlink socket for link and IPv4 address messages and boils them down to one
 * changed() signal. Read empties the socket and, if a message counts as a network change, starts
 * the settle timer, whose timeout is the signal.
 */
#include "monitor/platform/addresswatch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

AddressWatch::AddressWatch(QObject* parent) : QObject(parent), settle_(new QTimer(this)) {
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, &AddressWatch::changed);
}

AddressWatch::~AddressWatch() {
    // The notifier must go first: it still watches the descriptor closed below.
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
    // The error text is taken before close(), which may overwrite errno.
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

namespace {

// An address came or went, or a link went up or down. Other link news (a wireless scan, a
// statistics update) is no change of the network.
bool IsNetworkChange(const nlmsghdr* message) {
    switch (message->nlmsg_type) {
    case RTM_NEWADDR:
    case RTM_DELADDR:
    case RTM_DELLINK:
        return true;
    case RTM_NEWLINK: {
        // A message too short to hold an ifinfomsg would be read past its end.
        if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return false;
        const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        // ifi_change is the mask of flags that changed, not their present state.
        return (link->ifi_change & (IFF_UP | IFF_RUNNING | IFF_LOWER_UP)) != 0;
    }
    default:
        return false;
    }
}

} // namespace

void AddressWatch::Read() {
    alignas(nlmsghdr) char buffer[8192];
    bool changed = false;
    ssize_t length;
    // The socket is non-blocking, so recv gives -1 once it is empty.
    while ((length = ::recv(fd_, buffer, sizeof(buffer), 0)) > 0) {
        auto size = static_cast<unsigned int>(length);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, size);
             message = NLMSG_NEXT(message, size))
            changed |= IsNetworkChange(message);
    }
    // Starting a running timer begins its wait anew: changes at 0, 400 and 900 ms with debounceMs
    // 1000 give one signal at 1900 ms.
    if (changed) // what changed is read again from the interfaces themselves
        settle_->start(debounceMs);
}
