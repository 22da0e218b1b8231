/*
 * Runs a SIP phone as a child process and keeps its output as timed lines. Start writes the
 * configuration, forks, and hands the read end of a pipe to the reader thread, which cuts the
 * bytes into lines through Read. Lines and Output copy from that list under the mutex, so they may
 * be called while the phone runs. Stop ends the child first and the reader after it.
 */
#include "testkit/baresippeer.h"

#include "testkit/files.h"
#include "testkit/realclock.h"

#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

QString BaresipPeer::Binary() {
    return QStandardPaths::findExecutable(QStringLiteral("baresip"));
}

bool BaresipPeer::Start(const QByteArray& extension, quint16 port, const QString& password,
                        QString* error) {
    // The account module reads the account, menu says "Incoming call", g711 takes an offer's
    // PCMU.
    const QByteArray config = "poll_method\tepoll\n"
                              "sip_listen\t127.0.0.1:" +
                              QByteArray::number(port) +
                              "\n"
                              "module_path\t/usr/lib/baresip/modules\n"
                              "module\tg711.so\n"
                              "module_tmp\taccount.so\n"
                              "module_app\tmenu.so\n";
    const QByteArray account =
        "<sip:" + extension + "@127.0.0.1>;auth_pass=" + password.toUtf8() + ";answermode=manual\n";
    if (!WriteFile(dir_.filePath("config"), config) ||
        !WriteFile(dir_.filePath("accounts"), account)) {
        *error = QStringLiteral("cannot write baresip's configuration");
        return false;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe");
        return false;
    }
    // Everything the child needs is made before the fork: it only execs.
    const QByteArray binary = QFile::encodeName(Binary());
    const QByteArray folder = QFile::encodeName(dir_.path());
    // These pointers lead into binary and folder, so both arrays must live until the exec.
    const char* argv[] = {binary.constData(), "-n", "127.0.0.1", "-f", folder.constData(), nullptr};
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // In the child, dup2 clears close-on-exec on descriptors 0 to 2, while the originals close at
    // the exec. The death signal follows the thread that forked, so that thread must outlive the
    // phone's use.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(devNull, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execv(argv[0], const_cast<char**>(argv));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(devNull);
    // The parent has given up its write end by now; while it held one, the reader could never see
    // the end of the pipe.
    if (pid_ < 0) {
        ::close(out[0]);
        *error = QStringLiteral("cannot start baresip");
        return false;
    }
    reader_.Start(out[0], [this](int pipe) { return Read(pipe); });
    return true;
}

void BaresipPeer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        bool ended = false;
        // SIGTERM gets 100 polls of 50 ms, about five seconds, before SIGKILL.
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended)
                ::usleep(50000);
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // Keeps a second Stop, such as the destructor's, from signalling a process number that may
        // be in use again.
        pid_ = -1;
    }
    reader_.Stop();
}

std::vector<std::pair<qint64, QByteArray>> BaresipPeer::Lines(const QByteArray& text) const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<qint64, QByteArray>> found;
    for (const auto& line : lines_)
        if (line.second.contains(text))
            found.push_back(line);
    return found;
}

QByteArray BaresipPeer::Output() const {
    std::lock_guard lock(mutex_);
    QByteArray all;
    for (const auto& line : lines_)
        all += line.second + '\n';
    return all;
}

bool BaresipPeer::Read(int fd) {
    char buffer[4096];
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    const qint64 at = RealNow(); // this thread's wake-up is in every time
    if (size <= 0)
        return false;
    pending_.append(buffer, int(size));
    std::lock_guard lock(mutex_);
    // "ab\ncd" stores "ab" and leaves "cd" for the next read. A line takes the time of the read
    // that brought its line end, so lines ended by one read share one time.
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0; pending_.remove(0, end + 1))
        lines_.emplace_back(at, pending_.left(end));
    return true;
}
