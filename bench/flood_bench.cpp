// A flood of random datagrams at a running RingWatch: 100,000 of random sizes (up to 64 KiB) at
// its SIP, syslog and relay ports on loopback, then one real INVITE. Reports whether RingWatch
// still handles the INVITE, its resident memory before and after, and which files it wrote.
// Needs to bind 127.0.0.1:5060 (the registrar it logs in to) and lets RingWatch bind 514.
// Run: make bench (as root, as in CI).
#include "bench/benchmain.h"
#include "testkit/ringwatchprocess.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

namespace {

// The kernel gives VmRSS in kB, so a line with 51200 kB comes back as 50.0. The result is -1 when
// the status file cannot be opened or has no such line.
double ResidentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Keys are paths with the root cut off, so they begin with a slash, as in /data.txt; the list of
// allowed files below relies on that form. Hidden files are included because the call file's
// prepared replacement starts with a dot.
QMap<QString, QDateTime> Files(const QString& root) {
    QMap<QString, QDateTime> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path.mid(root.size())] = QFileInfo(path).lastModified();
    }
    return files;
}

void BM_FloodThenInvite(benchmark::State& state) {
    RingWatchProcess instance;
    instance.SetSetting("Domain", "127.0.0.1");
    instance.SetSetting("Password", "pw");
    instance.SetSetting("AutoConnect", 1);
    instance.SetSetting("HistoryFile", 1);
    const QDir home(instance.home());
    // Bound before RingWatch starts, so that its first login request finds a listener.
    UdpPeer registrar(5060);
    if (!registrar.bound()) {
        state.SkipWithError("127.0.0.1:5060 is taken");
        return;
    }
    QProcess& ringwatch = instance.process();
    instance.Start();

    // Log it in.
    const QString first = registrar.receive(10000);
    if (first.isEmpty()) {
        state.SkipWithError("RingWatch did not log in");
        return;
    }
    // The login takes two requests: the first is answered with a challenge, the next one with OK.
    registrar.reply(sample::BriefChallenge(first));
    registrar.reply(sample::Ok(registrar.receive()));
    WaitUntil([&] { return instance.output().contains("logged in"); }, 5000);
    // Lets what the login started finish before the memory and file snapshots that the later ones
    // are compared with.
    SpinEvents(1000);

    const double before = ResidentMiB(ringwatch.processId());
    const QMap<QString, QDateTime> filesBefore = Files(home.path());
    QUdpSocket sender;
    // The fixed seed gives the same sizes and bytes on every run, so that runs can be compared.
    QRandomGenerator random(20261217);
    const quint16 ports[] = {5983, 514, 60000};
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header.
    QByteArray buffer(65507, Qt::Uninitialized);
    QElapsedTimer clock;
    qint64 sentBytes = 0;
    for (auto _ : state) {
        clock.start();
        for (int i = 0; i < 100000; ++i) {
            // The upper bound is exclusive, so sizes run from 0, an empty datagram, to 65507.
            const int size = int(random.bounded(65508));
            random.fillRange(reinterpret_cast<quint32*>(buffer.data()), (size + 3) / 4);
            sender.writeDatagram(buffer.constData(), size, QHostAddress::LocalHost, ports[i % 3]);
            sentBytes += size;
        }
    }
    // Then a real call offer.
    const QByteArray invite =
        sample::RouterInvite(sample::kCaller, sample::kCalled, QStringLiteral("z9hG4bKflood"))
            .toUtf8();
    bool handled = false;
    // UDP may drop the offer while the port's receive queue is still full of flood data, so the
    // same INVITE is sent up to 20 times, with up to a second's wait after each. The call file
    // appearing is the sign that it was handled.
    for (int attempt = 0; attempt < 20 && !handled; ++attempt) {
        sender.writeDatagram(invite, QHostAddress::LocalHost, 5983);
        handled = WaitUntil([&] { return QFile::exists(home.filePath("data.txt")); }, 1000);
    }
    // The clock started with the flood, so this covers sending all the datagrams as well as the
    // wait for the INVITE.
    const double floodSeconds = clock.elapsed() / 1000.0;
    SpinEvents(2000);
    const double after = ResidentMiB(ringwatch.processId());
    const bool running = ringwatch.state() == QProcess::Running;

    QStringList written;
    const QMap<QString, QDateTime> filesAfter = Files(home.path());
    // A file that is new has no earlier entry, and the invalid date returned for it differs from
    // any real one, so new and changed files are both listed. Deleted files are not.
    for (auto it = filesAfter.cbegin(); it != filesAfter.cend(); ++it)
        if (filesBefore.value(it.key()) != it.value())
            written.append(it.key());
    // The call file's next replacement is made ready beside it after each call.
    const QStringList allowed = {"/history.txt", "/data.txt", "/.data.txt.next",
                                 "/config/BRINDLEAF/RingWatch.conf"};
    for (const QString& file : written)
        if (!allowed.contains(file) && !file.startsWith("/run/"))
            state.SkipWithError(qPrintable("unexpected file written: " + file));
    if (!running)
        state.SkipWithError("RingWatch is no longer running");
    if (!handled)
        state.SkipWithError("the INVITE after the flood was not handled");
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_MiB"] = after;
    // A failed reading of -1 goes into this difference as it is: 50 before and -1 after gives -51.
    state.counters["rss_growth_MiB"] = after - before;
    state.counters["sent_MiB"] = double(sentBytes) / (1 << 20);
    state.counters["seconds_to_invite"] = floodSeconds;
    state.counters["invite_handled"] = handled ? 1 : 0;
    std::fprintf(stderr, "files written: %s\n", qPrintable(written.join(' ')));
}
// One iteration, since the clock, the INVITE and the checks after the loop all belong to a single
// flood.
BENCHMARK(BM_FloodThenInvite)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
