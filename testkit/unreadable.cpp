/*
 * Takes all permissions from a file and, for root, two capabilities from the calling thread, then
 * tries to open the file to see whether that worked. The destructor puts the capabilities back
 * first and leaves the file readable and writable for its owner.
 */
#include "testkit/unreadable.h"

#include <QFile>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Version 3 splits the capability sets over two 32-bit structs, hence the array of two; pid 0
// means the calling thread.
bool Capabilities(__user_cap_data_struct data[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

UnreadableFile::UnreadableFile(const QString& path) : path_(path) {
    if (!QFile::setPermissions(path, QFileDevice::Permissions()))
        return;
    if (::geteuid() == 0) {
        __user_cap_data_struct data[2] = {};
        if (!Capabilities(data, false))
            return;
        savedEffective_[0] = data[0].effective;
        savedEffective_[1] = data[1].effective;
        // Both capability numbers are below 32, so their bits lie in data[0]. Only the effective
        // set shrinks; the permitted one still lets the destructor raise them again.
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (!Capabilities(data, true))
            return;
        dropped_ = true;
    }
    QFile probe(path);
    active_ = !probe.open(QIODevice::ReadOnly);
}

UnreadableFile::~UnreadableFile() {
    if (dropped_) {
        __user_cap_data_struct data[2] = {};
        if (Capabilities(data, false)) {
            data[0].effective = savedEffective_[0];
            data[1].effective = savedEffective_[1];
            Capabilities(data, true);
        }
    }
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
