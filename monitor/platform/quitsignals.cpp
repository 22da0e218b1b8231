/*
 * Carries signals from the handler to the event loop through a pipe. OnSignal writes the signal
 * number as one byte; the notifier wakes ReadPipe, which emits received() for each byte, and
 * EndWith hangs the ending on that signal. The pipe and gInstalled are shared by the whole
 * process.
 */
#include "monitor/platform/quitsignals.h"

#include "common/logging.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Made once and kept for the life of the process: a handler running on another thread at the
// moment the object goes away must never write into a closed or reused descriptor.
int gPipe[2] = {-1, -1};
bool gInstalled = false;

void OnSignal(int signal) {
    // The handler may interrupt code that is about to look at errno, and write can change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The pipe is non-blocking, so a full one loses the byte instead of hanging the handler.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}

QuitSignals::~QuitSignals() {
    // Without a notifier this object installed nothing, and the handlers may belong to another.
    if (!notifier_)
        return;
    for (const int s : kSignals)
        std::signal(s, SIG_DFL);
    notifier_.reset();
    gInstalled = false;
}

bool QuitSignals::Install(QString* error) {
    if (gInstalled) {
        *error = QStringLiteral("signal handlers are installed already");
        return false;
    }
    if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    unsigned char stale = 0;
    while (::read(gPipe[0], &stale, 1) == 1) {
    } // signals of an earlier owner are not this one's
    // Set along with notifier_, so the destructor also undoes an install that fails partway
    // through the loop below.
    gInstalled = true;
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::ReadPipe);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals)
        if (::sigaction(s, &action, nullptr) != 0) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
    return true;
}

void QuitSignals::EndWith(QObject* context, std::function<void()> end) {
    QString error;
    if (!notifier_ && !Install(&error))
        qCWarning(lcMain).noquote() << "quit signals not handled:" << error;
    // Bound to context: once that is destroyed, end is no longer called.
    connect(this, &QuitSignals::received, context, [end = std::move(end)](int signal) {
        qCInfo(lcMain, "%s received; ending", Name(signal));
        end();
    });
}

const char* QuitSignals::Name(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void QuitSignals::ReadPipe() {
    unsigned char byte = 0;
    // Two quick Ctrl-C are two bytes, so end can run twice.
    while (::read(gPipe[0], &byte, 1) == 1)
        emit received(int(byte));
}
