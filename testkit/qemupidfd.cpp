// Preloaded into programs run under qemu-user (cross builds' tests only). qemu 7.2, Debian 12's,
// passes waitid(P_PIDFD) to the kernel but refuses clone(CLONE_PIDFD) (qemu 8.0 has it), so Qt
// takes pidfds for available and QProcess starts nothing. Answering that waitid as a kernel
// without pidfds does (EINVAL) makes Qt start programs with plain fork, as on older kernels.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/syscall.h>

namespace {

constexpr long kPidfdIdType = 3; // P_PIDFD

// Programs the emulated one starts are not emulated ones: keep the preload out of their
// environment (the emulator sets it again for each program it runs).
__attribute__((constructor)) void LeaveTheEnvironmentAlone() {
    ::unsetenv("LD_PRELOAD");
}

} // namespace

extern "C" long syscall(long number, ...) {
    va_list list;
    va_start(list, number);
    long a[6];
    for (long& value : a)
        value = va_arg(list, long);
    va_end(list);
    if (number == SYS_waitid && a[0] == kPidfdIdType) {
        errno = EINVAL;
        return -1;
    }
    using Syscall = long (*)(long, ...);
    static const auto next = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
