// The whole call path, with a SIP phone beside it for scale. In a network namespace of its own:
// Kamailio as the router, the real RingWatch (--headless, extension 3, call file and call log on,
// a 1,000-line call log and a 3,000-entry address book) and baresip (extension 4, never
// answering). A caller in this program rings each in turn through Kamailio and cancels each call.
// Per call: from the INVITE reaching the callee's port (a packet socket's kernel time on lo) to
// data.txt renamed into place (inotify) for RingWatch, and to the "Incoming call" line (its
// output pipe) for baresip. Then 1,000 INVITEs back to back straight at RingWatch's port (and,
// with --burst-via-kamailio, through Kamailio, which repeats each one it gets no answer to), and
// a shorter run under strace for the settings-file writes and syncs each call costs.
// Needs root, kamailio and baresip (baresip-core), and strace for the writes; skips with a
// message otherwise.
// Run: ./build/bench/call_path_bench [--calls N] [--burst N] [--traced N] [--burst-via-kamailio]
//      [--keep-trace FILE]
#include "testkit/files.h"
#include "testkit/kamailio.h"
#include "testkit/netns.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <map>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Ends a reading thread of the bench (it looks at stop between polls) and closes what it read.
void StopReader(std::atomic<bool>& stop, std::thread& thread, int& fd) {
    stop = true;
    if (thread.joinable())
        thread.join();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

constexpr quint16 kRouterPort = 5060;    // RingWatch logs in there, whatever its settings
constexpr quint16 kRingWatchPort = 5983; // where RingWatch listens for offers
constexpr quint16 kPhonePort = 5084;     // baresip's, set in its config
const QString kRealm = QStringLiteral("ringwatch.test");
const QString kPassword = QStringLiteral("pw-bench"); // Kamailio takes it for any user
const QByteArray kKnownNumber = "0312345678";         // the last entry of the address book

// Nanoseconds since 1970 on CLOCK_REALTIME: the clock of SO_TIMESTAMPNS, used for every time.
qint64 RealNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A header's value in a SIP message; empty when it has none.
QByteArray HeaderOf(const QByteArray& message, const QByteArray& name) {
    for (const QByteArray& line : message.split('\n'))
        if (line.size() > name.size() && line.startsWith(name) && line[name.size()] == ':')
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// First INVITE per Call-ID at each watched UDP port, as the kernel timed it on lo: the moment
// the datagram reached the callee's socket, whatever the callee does after.
class InviteCapture {
public:
    ~InviteCapture() { Stop(); }

    bool Start(const QSet<quint16>& ports, QString* error) {
        ports_ = ports;
        fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
        if (fd_ < 0) {
            *error = QStringLiteral("no packet socket: %1").arg(strerror(errno));
            return false;
        }
        const int on = 1, buffer = 16 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_IP);
        address.sll_ifindex = int(if_nametoindex("lo"));
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            *error = QStringLiteral("cannot bind the packet socket to lo: %1").arg(strerror(errno));
            return false;
        }
        thread_ = std::thread([this] { Loop(); });
        return true;
    }

    void Stop() { StopReader(stop_, thread_, fd_); }

    // When the first INVITE of the call reached the port; 0 when none has been seen.
    qint64 FirstArrival(quint16 port, const QByteArray& callId) const {
        std::lock_guard lock(mutex_);
        const auto it = first_.find({port, callId});
        return it == first_.end() ? 0 : it->second;
    }
    // INVITE datagrams seen at the port, repeats included.
    int Datagrams(quint16 port) const {
        std::lock_guard lock(mutex_);
        const auto it = datagrams_.find(port);
        return it == datagrams_.end() ? 0 : it->second;
    }

private:
    void Loop() {
        std::vector<unsigned char> packet(70000);
        alignas(cmsghdr) char control[256];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            iovec io{packet.data(), packet.size()};
            sockaddr_ll from{};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t size = ::recvmsg(fd_, &message, MSG_DONTWAIT);
            // lo shows each datagram twice: leaving, and arriving at the socket's side.
            if (size < 28 || from.sll_pkttype == PACKET_OUTGOING)
                continue;
            qint64 at = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
                    timespec ts{};
                    std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                    at = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
                }
            const unsigned char* ip = packet.data();
            const int headerSize = (ip[0] & 0x0f) * 4;
            if ((ip[0] >> 4) != 4 || ip[9] != IPPROTO_UDP || size < headerSize + 8)
                continue;
            const unsigned char* udp = ip + headerSize;
            const quint16 port = quint16(udp[2] << 8 | udp[3]);
            if (!ports_.contains(port))
                continue;
            const QByteArray payload(reinterpret_cast<const char*>(udp + 8),
                                     int(size - headerSize - 8));
            if (!payload.startsWith("INVITE "))
                continue;
            const QByteArray callId = HeaderOf(payload, "Call-ID");
            std::lock_guard lock(mutex_);
            ++datagrams_[port];
            first_.try_emplace({port, callId}, at ? at : RealNow());
        }
    }

    QSet<quint16> ports_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::pair<quint16, QByteArray>, qint64> first_;
    std::map<quint16, int> datagrams_;
};

// Each time a file is renamed into the folder: when this thread woke up for it, and the count
// on the file's second line (the call file's running count) as read right after.
class RenameWatch {
public:
    struct Event {
        qint64 at;
        int count;
    };

    RenameWatch(const QString& folder, const QString& name) : folder_(folder), name_(name) {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ >= 0 &&
            inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO) >= 0)
            thread_ = std::thread([this] { Loop(); });
    }
    ~RenameWatch() { StopReader(stop_, thread_, fd_); }
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;

    bool watching() const { return thread_.joinable(); }
    int size() const {
        std::lock_guard lock(mutex_);
        return int(events_.size());
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void Loop() {
        const QByteArray name = QFile::encodeName(name_);
        alignas(inotify_event) char buffer[16384];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t size = ::read(fd_, buffer, sizeof buffer);
            const qint64 at = RealNow(); // this thread's wake-up is in every figure
            for (ssize_t offset = 0; offset < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len == 0 || name != event->name)
                    continue;
                const QStringList lines =
                    ReadFile(folder_ + u'/' + name_).split(QStringLiteral("\r\n"));
                std::lock_guard lock(mutex_);
                events_.push_back({at, lines.value(1).toInt()});
            }
        }
    }

    QString folder_, name_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// baresip on a pipe read by a thread of its own, each output line stamped the moment it came.
class Baresip {
public:
    static QString Binary() { return QStandardPaths::findExecutable(QStringLiteral("baresip")); }

    Baresip() = default;
    ~Baresip() { Stop(); }
    Baresip(const Baresip&) = delete;
    Baresip& operator=(const Baresip&) = delete;

    // Registered as extension 4 at Kamailio on loopback, answering nothing by itself: the
    // account module reads the account, menu says "Incoming call", g711 takes the offer's PCMU.
    bool Start(QString* error) {
        const QByteArray config = "poll_method\tepoll\n"
                                  "sip_listen\t127.0.0.1:" +
                                  QByteArray::number(kPhonePort) +
                                  "\n"
                                  "module_path\t/usr/lib/baresip/modules\n"
                                  "module\tg711.so\n"
                                  "module_tmp\taccount.so\n"
                                  "module_app\tmenu.so\n";
        const QByteArray account =
            "<sip:4@127.0.0.1>;auth_pass=" + kPassword.toUtf8() + ";answermode=manual\n";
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
        const char* argv[] = {binary.constData(), "-n",   "127.0.0.1", "-f",
                              folder.constData(), nullptr};
        const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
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
        if (pid_ < 0) {
            ::close(out[0]);
            *error = QStringLiteral("cannot start baresip");
            return false;
        }
        fd_ = out[0];
        thread_ = std::thread([this] { Loop(); });
        return true;
    }

    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            bool ended = false;
            for (int i = 0; i < 100 && !ended; ++i) {
                ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                if (!ended)
                    ::usleep(50000);
            }
            if (!ended) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        StopReader(stop_, thread_, fd_);
    }

    // The output lines holding the text, with the time each arrived.
    std::vector<std::pair<qint64, QByteArray>> Lines(const QByteArray& text) const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<qint64, QByteArray>> found;
        for (const auto& line : lines_)
            if (line.second.contains(text))
                found.push_back(line);
        return found;
    }
    QByteArray Output() const {
        std::lock_guard lock(mutex_);
        QByteArray all;
        for (const auto& line : lines_)
            all += line.second + '\n';
        return all;
    }

private:
    void Loop() {
        QByteArray pending;
        char buffer[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t size = ::read(fd_, buffer, sizeof buffer);
            const qint64 at = RealNow(); // this thread's wake-up is in every figure
            if (size <= 0)
                return;
            pending.append(buffer, int(size));
            std::lock_guard lock(mutex_);
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
                lines_.emplace_back(at, pending.left(end));
        }
    }

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<qint64, QByteArray>> lines_;
};

// An outside caller that sends its INVITEs into Kamailio, cancels them, and acknowledges each
// final answer so that Kamailio stops repeating it.
class Caller {
public:
    struct Call {
        QByteArray extension, number, callId, branch;
        int lastStatus = 0; // the last answer to the INVITE; 0: none yet
        bool cancelled = false;
    };

    Caller() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int buffer = 8 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Caller() { ::close(fd_); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // Rings the extension; the Call-ID is the key of the call from then on.
    void Invite(const QByteArray& extension, const QByteArray& number, const QByteArray& callId) {
        Call& call = calls_[callId];
        call = {extension, number, callId, "z9hG4bK" + callId.left(callId.indexOf('@')), 0, false};
        Send(Request(call, "INVITE"));
    }
    // Sends the INVITE once more, unchanged (a caller's own repeat when nothing came back).
    void Repeat(const QByteArray& callId) { Send(Request(calls_[callId], "INVITE")); }
    void Cancel(const QByteArray& callId) {
        Call& call = calls_[callId];
        call.cancelled = true;
        Send(Request(call, "CANCEL"));
    }
    const Call& call(const QByteArray& callId) { return calls_[callId]; }
    const std::map<QByteArray, Call>& calls() const { return calls_; }

    // Reads what came back within the time (0: only what is there now).
    void Pump(int timeoutMs = 0) {
        QByteArray datagram(65536, Qt::Uninitialized);
        for (int wait = timeoutMs;; wait = 0) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0)
                return;
            const ssize_t size = ::recv(fd_, datagram.data(), size_t(datagram.size()), 0);
            if (size > 0)
                Answered(datagram.left(int(size)));
        }
    }

private:
    QByteArray Request(const Call& call, const QByteArray& method,
                       const QByteArray& to = QByteArray()) const {
        static const QByteArray sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
                                      "c=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                      "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        const QByteArray body = method == "INVITE" ? sdp : QByteArray();
        const QByteArray port = QByteArray::number(port_);
        return method + " sip:" + call.extension + "@127.0.0.1:" + QByteArray::number(kRouterPort) +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + port + ";branch=" + call.branch +
               "\r\nMax-Forwards: 70\r\nFrom: \"" + call.number + "\" <sip:" + call.number +
               "@127.0.0.1>;tag=" + call.branch.mid(7) +
               "\r\nTo: " + (to.isEmpty() ? "<sip:" + call.extension + "@127.0.0.1>" : to) +
               "\r\nCall-ID: " + call.callId + "\r\nCSeq: 1 " + method +
               "\r\nContact: <sip:caller@127.0.0.1:" + port + ">\r\n" +
               (body.isEmpty() ? QByteArray() : QByteArray("Content-Type: application/sdp\r\n")) +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    void Answered(const QByteArray& response) {
        if (!response.startsWith("SIP/2.0 "))
            return;
        const auto it = calls_.find(HeaderOf(response, "Call-ID"));
        if (it == calls_.end() || !HeaderOf(response, "CSeq").endsWith("INVITE"))
            return;
        Call& call = it->second;
        call.lastStatus = response.mid(8, 3).toInt();
        if (call.lastStatus >= 300) // also each repeat of it
            Send(Request(call, "ACK", HeaderOf(response, "To")));
        else if (call.lastStatus >= 200)
            std::fprintf(stderr, "call %s was answered (%d)\n", call.callId.constData(),
                         call.lastStatus);
    }

    void Send(const QByteArray& message) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kRouterPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, message.constData(), size_t(message.size()), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    int fd_ = -1;
    quint16 port_ = 0;
    std::map<QByteArray, Call> calls_;
};

// Runs the event loop (RingWatch's and Kamailio's output pipes are read there) and the caller's
// answers until the condition holds or the time is up.
bool Await(Caller& caller, int timeoutMs, const std::function<bool()>& condition) {
    return WaitUntil(
        [&] {
            caller.Pump();
            return condition();
        },
        timeoutMs);
}

// Lets the time pass with the event loop and the caller's answers running.
void Settle(Caller& caller, int ms) {
    Await(caller, ms, [] { return false; });
}

QByteArray BookNumber(int i) {
    return "0901" + QByteArray::number(i).rightJustified(6, '0');
}

int CallCount(const QString& home) {
    return ReadFile(home + "/data.txt").split(QStringLiteral("\r\n")).value(1).toInt();
}

// The profile a long-used RingWatch has: settings for extension 3 at Kamailio, the call file
// and the call log on, a full call log and a large address book in its working folder.
void PrepareProfile(RingWatchProcess& ringwatch) {
    ringwatch.SetSetting("Domain", "127.0.0.1");
    ringwatch.SetSetting("Naisen", "3");
    ringwatch.SetSetting("UserId", "0003");
    ringwatch.SetSetting("Password", kPassword);
    ringwatch.SetSetting("AutoConnect", 1);
    ringwatch.SetSetting("HistoryFile", 1);
    ringwatch.SetSetting("EventMode", 0);
    QByteArray book;
    for (int i = 0; i < 2999; ++i)
        book += BookNumber(i) + ",顧客 " + QByteArray::number(i) + "\r\n";
    book += kKnownNumber + ",山田 太郎\r\n";
    QByteArray log;
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < 1000; ++i)
        log += start.addSecs(i * 2000).toString(QStringLiteral("yy/MM/dd HH:mm:ss")).toUtf8() +
               ',' + BookNumber(i * 3) + "\r\n";
    const QDir home(ringwatch.home());
    WriteFile(home.filePath("address.lst"), book);
    WriteFile(home.filePath("history.txt"), log);
}

bool StartRingWatch(RingWatchProcess& ringwatch, int timeoutMs) {
    return ringwatch.Start({"--headless"}) &&
           WaitUntil([&] { return ringwatch.output().contains("logged in to 127.0.0.1"); },
                     timeoutMs);
}

double Median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double P90(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[size_t(std::ceil(0.9 * double(v.size()))) - 1];
}

int Skip(const char* why) {
    std::printf("call_path_bench: skipped: %s\n", why);
    return 0;
}

int Fail(const QString& why) {
    std::printf("call_path_bench: FAILED: %s\n", qPrintable(why));
    return 1;
}

// One call to the extension, cancelled once the callee has shown it: milliseconds from the
// INVITE reaching the callee's port to the reaction `reactedAt` waits for (none in time: none).
// Kamailio keeps repeating an offer that got no answer at all (RingWatch's) until its timer
// ends, CANCEL or not; a callee that rings ends its call with 487, which is waited for.
std::optional<double> TimedCall(Caller& caller, const InviteCapture& capture,
                                const QByteArray& extension, quint16 port, const QByteArray& callId,
                                const std::function<qint64()>& reactedAt, bool awaitEnd) {
    caller.Invite(extension, kKnownNumber, callId);
    qint64 reacted = 0, arrived = 0;
    Await(caller, 5000, [&] { return (reacted = reactedAt()) != 0; });
    Await(caller, 1000, [&] { return (arrived = capture.FirstArrival(port, callId)) != 0; });
    caller.Cancel(callId);
    if (awaitEnd)
        Await(caller, 3000, [&] { return caller.call(callId).lastStatus >= 300; });
    if (!reacted || !arrived)
        return std::nullopt;
    return double(reacted - arrived) / 1e6;
}

// An INVITE as Kamailio hands it on to RingWatch's contact.
QByteArray RelayedInvite(const QByteArray& number, const QByteArray& callId) {
    const QByteArray tag = callId.left(callId.indexOf('@'));
    return "INVITE sip:3@192.0.2.5:" + QByteArray::number(kRingWatchPort) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKk" +
           tag + ".0\r\nVia: SIP/2.0/UDP 127.0.0.1:40000;branch=z9hG4bK" + tag +
           "\r\nMax-Forwards: 69\r\nFrom: \"" + number + "\" <sip:" + number +
           "@127.0.0.1>;tag=" + tag + "\r\nTo: <sip:3@127.0.0.1>\r\nCall-ID: " + callId +
           "\r\nCSeq: 1 INVITE\r\nContact: <sip:caller@127.0.0.1:40000>\r\n"
           "Content-Length: 0\r\n\r\n";
}

// `burst` INVITEs back to back for RingWatch, each a new call from a number of the address
// book: sent straight to its port, each once, as the router hands them on; or through Kamailio,
// which repeats each unanswered one for about 32 s. Prints whether every one made its call.
void RunBurst(Caller& caller, const InviteCapture& capture, const RenameWatch& callFile,
              RingWatchProcess& ringwatch, int burst, int round, bool viaKamailio) {
    const int countBefore = CallCount(ringwatch.home());
    const int datagramsBefore = capture.Datagrams(kRingWatchPort);
    std::vector<QByteArray> ids, numbers;
    for (int i = 0; i < burst; ++i) {
        ids.push_back("burst" + QByteArray::number(round) + "-" + QByteArray::number(i) + "@bench");
        numbers.push_back(BookNumber((round * burst + i) % 2999));
    }
    const size_t eventsBefore = size_t(callFile.size());
    if (viaKamailio) {
        for (int i = 0; i < burst; ++i)
            caller.Invite("3", numbers[size_t(i)], ids[size_t(i)]);
        // As a caller does: an INVITE that got no answer at all is sent again after 500 ms.
        const auto unanswered = [&] {
            return std::count_if(ids.begin(), ids.end(), [&](const QByteArray& id) {
                return caller.call(id).lastStatus == 0;
            });
        };
        for (int repeat = 0; repeat < 8; ++repeat) {
            if (Await(caller, 500, [&] { return unanswered() == 0; }))
                break;
            for (const QByteArray& id : ids)
                if (caller.call(id).lastStatus == 0)
                    caller.Repeat(id);
        }
    } else {
        UdpPeer router;
        for (int i = 0; i < burst; ++i)
            router.sendTo(kRingWatchPort, RelayedInvite(numbers[size_t(i)], ids[size_t(i)]));
    }
    const int target = countBefore + burst;
    const auto lastRename = [&]() -> qint64 {
        const std::vector<RenameWatch::Event> events = callFile.events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].count >= target)
                return events[i].at;
        return 0;
    };
    Await(caller, 120000, [&] { return lastRename() != 0; });
    // Through Kamailio: until its repeats end (each offer answered 408 by Kamailio at last).
    Await(caller, 60000, [&] {
        return !viaKamailio || std::all_of(ids.begin(), ids.end(), [&](const QByteArray& id) {
            return caller.call(id).lastStatus >= 300;
        });
    });
    qint64 first = 0, last = 0;
    int reached = 0;
    for (const QByteArray& id : ids) {
        const qint64 at = capture.FirstArrival(kRingWatchPort, id);
        if (!at)
            continue;
        ++reached;
        first = first ? std::min(first, at) : at;
        last = std::max(last, at);
    }
    // The call log is written behind the calls: wait for it to hold them (bounded).
    const int expected = std::min(burst, 1000);
    QSet<QString> burstNumbers;
    for (const QByteArray& number : numbers)
        burstNumbers.insert(QString::fromLatin1(number));
    QStringList log;
    QSet<QString> logged;
    Await(caller, 30000, [&] {
        log = ringwatch.history();
        logged.clear();
        for (const QString& line : log.mid(std::max<qsizetype>(0, log.size() - expected)))
            if (burstNumbers.contains(line.section(u',', 1)))
                logged.insert(line.section(u',', 1));
        return logged.size() >= expected;
    });
    const qint64 done = lastRename();
    std::printf("  burst of %d INVITEs back to back, %s: call count +%d, history.txt %lld lines "
                "(%lld distinct burst numbers among its last %d)\n",
                burst, viaKamailio ? "through Kamailio" : "straight to port 5983",
                CallCount(ringwatch.home()) - countBefore, qlonglong(log.size()),
                qlonglong(logged.size()), expected);
    std::printf("    %d of %d reached port %d (%d INVITE datagrams there, repeats included); the "
                "last %.3f s after the first\n",
                reached, burst, int(kRingWatchPort),
                capture.Datagrams(kRingWatchPort) - datagramsBefore, double(last - first) / 1e9);
    if (done)
        std::printf(
            "    call file with count +%d %.3f s after the first INVITE reached RingWatch\n", burst,
            double(done - first) / 1e9);
    else
        std::printf("    the call count never reached +%d\n", burst);
    std::printf("    RingWatch still running: %s\n",
                ringwatch.process().state() == QProcess::Running ? "yes" : "NO");
}

struct TraceCounts {
    int settingsReplaced = 0;    // renames onto RingWatch.conf
    int openedToWrite = 0;       // files (any) opened for writing
    int syncs = 0;               // fsync and fdatasync
    QMap<QString, int> syncsFor; // by the file they serve
};

// Counts what the traced RingWatch did within the time window, from strace -f -ttt -y lines. A
// sync of a file on its way to a name (a temporary file, a lock, a private copy) counts for the
// file its thread renames into place next.
TraceCounts CountTrace(const QString& path, double fromSeconds, double toSeconds,
                       const QString& home) {
    static const QRegularExpression line(QStringLiteral(R"(^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)$)"));
    static const QRegularExpression syncedFile(QStringLiteral(R"(^\d+<([^>]*)>)"));
    static const QRegularExpression renamedTo(QStringLiteral(R"re("([^"]*)"[^"]*$)re"));
    TraceCounts counts;
    QMap<QString, int> waiting; // by thread: syncs not given to a file yet
    for (const QString& text : ReadFile(path).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue; // "<... resumed>" halves and signals: each call is counted at its start
        const double at = m.captured(2).toDouble();
        if (at < fromSeconds || at > toSeconds)
            continue;
        const QString thread = m.captured(1), call = m.captured(3), args = m.captured(4);
        if (call.startsWith(QLatin1String("rename"))) {
            const QString target = renamedTo.match(args).captured(1).section(u'/', -1);
            counts.settingsReplaced += target == QLatin1String("RingWatch.conf");
            counts.syncsFor[target] += waiting.take(thread);
        } else if (call == QLatin1String("openat")) {
            counts.openedToWrite +=
                args.contains(QLatin1String("O_WRONLY")) || args.contains(QLatin1String("O_RDWR"));
        } else if (call == QLatin1String("fsync") || call == QLatin1String("fdatasync")) {
            ++counts.syncs;
            const QString file = syncedFile.match(args).captured(1);
            if (file == home)
                ++counts.syncsFor[QStringLiteral("working folder")];
            else if (file == home + QLatin1String("/data.txt"))
                ++counts.syncsFor[QStringLiteral("data.txt")];
            else
                ++waiting[thread];
        }
    }
    for (const int left : waiting)
        counts.syncsFor[QStringLiteral("other")] += left;
    return counts;
}

// The process strace started (RingWatch itself), so that it is the one told to end.
pid_t TracedChild(qint64 stracePid) {
    const QString children =
        ReadFile(QStringLiteral("/proc/%1/task/%1/children").arg(stracePid)).trimmed();
    return pid_t(children.section(u' ', 0, 0).toLongLong());
}

// Calls to RingWatch alone under strace, a pause after each so that what a call leaves for
// later is done before the next: per call, the settings file's replacements and every sync.
bool TracedRun(Caller& caller, const InviteCapture& capture, const QString& strace, int traced,
               const QString& keptTrace) {
    QTemporaryDir traceDir;
    const QString trace = traceDir.filePath("trace");
    RingWatchProcess ringwatch({strace, "-f", "-ttt", "-y", "-e",
                                "trace=rename,renameat,renameat2,fsync,fdatasync,openat", "-o",
                                trace});
    PrepareProfile(ringwatch);
    if (!StartRingWatch(ringwatch, 30000)) {
        std::printf("  RingWatch under strace did not log in:\n%s\n",
                    qPrintable(ringwatch.output()));
        return false;
    }
    RenameWatch callFile(ringwatch.home(), QStringLiteral("data.txt"));
    Settle(caller, 2000);
    const double from = double(RealNow()) / 1e9;
    for (int i = 0; i < traced; ++i) {
        const int before = callFile.size();
        const auto reacted = [&]() -> qint64 {
            const std::vector<RenameWatch::Event> events = callFile.events();
            return int(events.size()) > before ? events[size_t(before)].at : 0;
        };
        TimedCall(caller, capture, "3", kRingWatchPort, "traced" + QByteArray::number(i) + "@bench",
                  reacted, false);
        Settle(caller, 1000);
    }
    Settle(caller, 2000);
    const double to = double(RealNow()) / 1e9;
    if (const pid_t child = TracedChild(ringwatch.process().processId()); child > 0)
        ::kill(child, SIGTERM);
    ringwatch.WaitForExit(15000);
    ringwatch.Stop();
    if (!keptTrace.isEmpty()) {
        QFile::remove(keptTrace);
        QFile::copy(trace, keptTrace);
    }
    const TraceCounts c = CountTrace(trace, from, to, ringwatch.home());
    QStringList bySync;
    for (auto it = c.syncsFor.cbegin(); it != c.syncsFor.cend(); ++it)
        if (it.value())
            bySync.append(QStringLiteral("%1 %2").arg(it.key()).arg(double(it.value()) / traced));
    std::printf("  per call (%d traced, %d call files written): RingWatch.conf replaced %.2f "
                "times; fsync+fdatasync %.2f (for %s); files opened for writing %.2f\n",
                traced, callFile.size(), double(c.settingsReplaced) / traced,
                double(c.syncs) / traced, qPrintable(bySync.join(QStringLiteral(", "))),
                double(c.openedToWrite) / traced);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int calls = 30, burst = 1000, traced = 10;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--calls"))
            calls = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--burst"))
            burst = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--traced"))
            traced = args[i + 1].toInt();
    }
    const bool viaKamailio = args.contains(QLatin1String("--burst-via-kamailio"));
    const qsizetype keep = args.indexOf(QLatin1String("--keep-trace"));
    const QString keptTrace = keep > 0 ? args.value(keep + 1) : QString();

    if (::geteuid() != 0)
        return Skip("needs root (a network namespace and a packet socket)");
    if (KamailioRegistrar::Binary().isEmpty())
        return Skip("kamailio is not installed");
    if (Baresip::Binary().isEmpty())
        return Skip("baresip is not installed (baresip-core)");
    // The fixed ports (5060, 5983) are this run's alone, whatever else runs on the machine.
    const std::string network =
        EnterTestNetwork({"link set lo up", "link add v0 type veth peer name v1",
                          "addr add 192.0.2.5/24 dev v0", "link set v1 up", "link set v0 up"});
    if (!network.empty())
        return Skip(network.c_str());

    KamailioRegistrar registrar;
    QString error;
    if (!registrar.Start(kRouterPort, kRealm, kPassword, &error))
        return Fail(error);
    InviteCapture capture;
    if (!capture.Start({kRingWatchPort, kPhonePort}, &error))
        return Fail(error);

    Baresip phone;
    if (!phone.Start(&error))
        return Fail(error);
    if (!WaitUntil([&] { return !phone.Lines("200 OK").empty(); }, 10000))
        return Fail("baresip did not register:\n" + QString::fromUtf8(phone.Output()));

    auto ringwatch = std::make_unique<RingWatchProcess>();
    PrepareProfile(*ringwatch);
    if (!StartRingWatch(*ringwatch, 15000))
        return Fail("RingWatch did not log in:\n" + ringwatch->output());
    const QString home = ringwatch->home();
    RenameWatch callFile(home, QStringLiteral("data.txt"));
    if (!callFile.watching())
        return Fail("cannot watch " + home);
    Caller caller;
    Settle(caller, 1000); // what the log-in started settles first

    // Both callees in turn, a pause after each call; the first rounds warm up.
    constexpr int kWarmUp = 2;
    std::vector<double> ringwatchMs, phoneMs;
    int missed = 0;
    for (int i = 0; i < kWarmUp + calls; ++i) {
        const int renamesBefore = callFile.size();
        const auto ringwatchReacted = [&]() -> qint64 {
            const std::vector<RenameWatch::Event> events = callFile.events();
            return int(events.size()) > renamesBefore ? events[size_t(renamesBefore)].at : 0;
        };
        const std::optional<double> a =
            TimedCall(caller, capture, "3", kRingWatchPort, "rw" + QByteArray::number(i) + "@bench",
                      ringwatchReacted, false);
        Settle(caller, 200);

        const size_t ringsBefore = phone.Lines("Incoming call").size();
        const auto phoneReacted = [&]() -> qint64 {
            const auto rings = phone.Lines("Incoming call");
            return rings.size() > ringsBefore ? rings[ringsBefore].first : 0;
        };
        const std::optional<double> b =
            TimedCall(caller, capture, "4", kPhonePort, "bs" + QByteArray::number(i) + "@bench",
                      phoneReacted, true);
        Settle(caller, 200);
        missed += !a + !b;
        if (i < kWarmUp)
            continue;
        if (a)
            ringwatchMs.push_back(*a);
        if (b)
            phoneMs.push_back(*b);
    }
    const QStringList callFileLines = ReadFile(home + "/data.txt").split(QStringLiteral("\r\n"));
    std::printf("call_path_bench: %d calls to each callee (after %d warm-up), INVITE reaching the "
                "callee's port -> its reaction; the bench's own inotify/pipe wake-up is in both\n",
                calls, kWarmUp);
    std::printf("  RingWatch data.txt renamed into place: median %.3f ms, p90 %.3f ms (n=%zu)\n",
                Median(ringwatchMs), P90(ringwatchMs), ringwatchMs.size());
    std::printf("  baresip \"Incoming call\" printed:      median %.3f ms, p90 %.3f ms (n=%zu)\n",
                Median(phoneMs), P90(phoneMs), phoneMs.size());
    std::printf("  ratio baresip/RingWatch: median %.2f, p90 %.2f\n",
                Median(phoneMs) / Median(ringwatchMs), P90(phoneMs) / P90(ringwatchMs));
    std::printf("  calls without a reaction in 5 s: %d; call file now: %s\n", missed,
                qPrintable(callFileLines.mid(0, 2).join(u'|')));
    std::fflush(stdout);
    phone.Stop();

    // Kamailio repeats every unanswered offer for about 32 s, and RingWatch knows an offer for a
    // repeat only among its last 256: the calls so far end before the next step.
    const auto allEnded = [&] {
        return Await(caller, 60000, [&] {
            for (const auto& [id, call] : caller.calls())
                if (call.lastStatus < 300)
                    return false;
            return true;
        });
    };
    allEnded();
    if (burst > 0)
        RunBurst(caller, capture, callFile, *ringwatch, burst, 0, false);
    if (burst > 0 && viaKamailio)
        RunBurst(caller, capture, callFile, *ringwatch, burst, 1, true);
    std::fflush(stdout);
    allEnded();        // the traced RingWatch has a duplicate memory of its own
    ringwatch.reset(); // frees its port for the traced run

    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (traced > 0 && strace.isEmpty())
        std::printf("  strace is not installed: no count of writes and syncs\n");
    else if (traced > 0 && !TracedRun(caller, capture, strace, traced, keptTrace))
        return 1;
    return 0;
}
