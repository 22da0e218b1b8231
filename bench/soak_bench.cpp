// A month in an hour: RingWatch left running against a router that reboots, restarts its SIP
// service and sees the PC's address change, with calls from SIP, syslog and the LAN relay the
// whole time, and what that leaves measured (registration, calls, memory, files, CPU).
//
// This process's own network namespace is the router's segment: a bridge with the router's
// address, Kamailio as its registrar granting 4-second registrations (a renewal every 2 s stands
// in for the 30-minute one), the syslog and call sender, and an SMTP peer that now and then
// stalls. Two more namespaces hold the screens: the box, RingWatch-headless in log mode,
// registered, mailing every call; and the desk, the windowed RingWatch offscreen in debug mode,
// not registered, taking the calls by syslog and relay. Needs root (network namespaces).
//
//   soak_bench [--minutes 60] [--calls N] [--seed S] [--test]
//
// Exit status 0 when every goal is met, 1 when one is not, 77 when it cannot run here.
#include "bench/soakcalls.h"
#include "bench/soakclock.h"
#include "bench/soakreport.h"
#include "bench/soakrouter.h"
#include "bench/soaksampler.h"
#include "testkit/namespacedringwatch.h"
#include "testkit/netns.h"
#include "testkit/smtppeer.h"
#include "testkit/wait.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

const QString kRouter = QStringLiteral("192.0.2.1");
const QString kDesk = QStringLiteral("192.0.2.11");
const QString kRealm = QStringLiteral("ringwatch.test");
const QString kPassword = QStringLiteral("pw-soak");

int CannotRun(const QString& why) {
    std::printf("soak: cannot run here: %s\n", qPrintable(why));
    return qEnvironmentVariable("CI") == QLatin1String("true") ? 1 : 77;
}

// What happens when, in a run of `minutes`: router reboots, SIP restarts, address changes and
// quiet stretches, apart from each other, none in the first half minute or the last 25 s.
struct Event {
    enum Kind { Reboot, SipRestart, Readdress, Quiet } kind;
    qint64 atMs;
    int lastsMs;
};

QList<Event> Schedule(double minutes) {
    const qint64 end = qint64(minutes * 60000) - 25000;
    const bool brief = minutes < 10;
    struct Kind {
        Event::Kind kind;
        double firstMin, everyMin;
        int lastsMs;
    };
    const QList<Kind> kinds = brief
                                  ? QList<Kind>{{Event::Reboot, minutes / 3.0, 1e9, 20000},
                                                {Event::Readdress, minutes * 1.6 / 3.0, 1e9, 0},
                                                {Event::SipRestart, minutes * 2.0 / 3.0, 1e9, 2000},
                                                {Event::Quiet, minutes * 2.3 / 3.0, 1e9, 15000}}
                                  : QList<Kind>{{Event::Reboot, 1.0, 6.0, 25000},
                                                {Event::SipRestart, 3.5, 8.0, 2000},
                                                {Event::Readdress, 4.7, 10.0, 0},
                                                {Event::Quiet, 2.4, 5.0, 20000}};
    QList<Event> events;
    for (const Kind& k : kinds)
        for (double at = k.firstMin; at * 60000 + k.lastsMs < end; at += k.everyMin) {
            const qint64 from = qint64(at * 60000), to = from + k.lastsMs;
            bool clash = false;
            for (const Event& e : events) // a margin of 10 s between any two
                clash = clash || (from < e.atMs + e.lastsMs + 10000 && e.atMs < to + 10000);
            if (!clash)
                events.append({k.kind, from, k.lastsMs});
        }
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.atMs < b.atMs; });
    return events;
}

void Prepare(RingWatchProcess& r, bool box, quint16 smtpPort) {
    r.SetSetting("Domain", kRouter);
    r.SetSetting("Naisen", "3");
    r.SetSetting("UserId", "0003");
    r.SetSetting("Password", kPassword);
    r.SetSetting("AutoConnect", box ? 1 : 0);
    r.SetSetting("HistoryFile", 1);
    r.SetSetting("EventMode", box ? 2 : 0);
    if (box) {
        r.SetSetting("SMTP_SERVER", kRouter);
        r.SetSetting("SMTP_PORT", QString::number(smtpPort));
        r.SetSetting("SMTP_ACCOUNT", "ringwatch");
        r.SetSetting("SMTP_PASSWD", "mail-pw");
        r.SetSetting("SMTP_EMAIL", "calls@example.com");
    }
}

// Every file of a profile, with its size.
void FilesOf(const QString& who, const QString& home, QMap<QString, qint64>* files) {
    QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.absolutePath().endsWith("/bin") && !file.fileName().endsWith(".log"))
            continue; // the program's own copy
        (*files)[who + ": " + QDir(home).relativeFilePath(file.absoluteFilePath())] = file.size();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addOption({"minutes", "How long it runs (default 60).", "minutes", "60"});
    args.addOption({"calls", "Calls over the run (default 10,000 an hour).", "calls"});
    args.addOption({"seed", "Seed of the calls' mix.", "seed"});
    args.addOption({"keep", "A folder for what the screens said, to read after.", "folder"});
    args.addOption({"test", "Run as a test: times are said, not required."});
    args.process(app);
    const double minutes = args.value("minutes").toDouble();
    const int calls =
        args.isSet("calls") ? args.value("calls").toInt() : int(10000 * minutes / 60.0);
    const quint32 seed =
        args.isSet("seed") ? args.value("seed").toUInt() : QRandomGenerator::global()->generate();
    if (minutes < 2)
        return CannotRun("a run needs two minutes at least");
    if (::geteuid() != 0)
        return CannotRun("network namespaces need root");
    if (KamailioRegistrar::Binary().isEmpty() || SmtpPeer::Python().isEmpty())
        return CannotRun("kamailio and python3-aiosmtpd are needed");
    const std::string entered =
        EnterTestNetwork({{.name = "rwsoak0", .addresses = {kRouter + "/24"}, .bridge = true}});
    if (!entered.empty())
        return CannotRun(QString::fromStdString(entered));
    std::printf("soak: %.1f minutes, %d calls, seed %u\n", minutes, calls, seed);
    std::fflush(stdout);

    SoakRouter router(kRouter, kRealm, kPassword);
    QString why;
    if (!router.Start(&why))
        return CannotRun(why);
    SmtpPeer smtp;
    SmtpPeer::Options mail;
    mail.address = kRouter;
    mail.lifetimeSec = int(minutes * 60) + 300;
    mail.stallEvery = 300; // now and then a server that takes longer than the client waits
    mail.stallSec = 35;
    if (!smtp.Start(mail, &why))
        return CannotRun("the SMTP peer: " + why);
    const QString tag = QString::number(QCoreApplication::applicationPid());
    QString boxAddress = QStringLiteral("192.0.2.10");
    NamespacedRingWatch box("rwSb" + tag, boxAddress), desk("rwSd" + tag, kDesk);
    if (!box.Join("rwsoak0", &why) || !desk.Join("rwsoak0", &why))
        return CannotRun(why);
    for (NamespacedRingWatch* screen : {&box, &desk})
        if (!screen->ringwatch().UsePrivateCopy())
            return CannotRun("the programs cannot be copied");
    Prepare(box.ringwatch(), true, smtp.port());
    Prepare(desk.ringwatch(), false, smtp.port());
    if (!box.ringwatch().Start({"--headless", "-L"}) || !desk.ringwatch().Start({"/D"}))
        return CannotRun("RingWatch did not start");
    ProcessSampler boxSampler("box (headless, -L)"), deskSampler("desk (windowed, /D)");
    boxSampler.SetPid(box.ringwatch().process().processId());
    deskSampler.SetPid(desk.ringwatch().process().processId());
    if (!WaitUntil(
            [&] {
                router.Poll();
                return !router.ContactAddress("3").isEmpty() &&
                       desk.ringwatch().output().contains("files in");
            },
            30000)) {
        std::printf("soak: the box did not register:\n%s\n", qPrintable(box.ringwatch().output()));
        return 1;
    }

    SoakRun run;
    run.timesRequired = !args.isSet("test");
    run.boxUser = "3";
    run.startMs = SoakClock::Now();
    const qint64 lengthMs = qint64(minutes * 60000);
    run.warmupMs = run.startMs + qMin<qint64>(lengthMs / 4, 5 * 60000);
    const qint64 warm = 30000;
    SoakCalls calling(
        double(calls) / double(lengthMs - warm) * 1000.0, seed, kRouter, kDesk,
        [&] { return router.ContactAddress("3"); }, [&] { return boxAddress; });
    QObject::connect(&router, &SoakRouter::upChanged, &calling, &SoakCalls::SetRouterUp);

    // The schedule, and what happens at each of its moments.
    const QList<Event> events = Schedule(minutes);
    qint64 quietStart = 0;
    QMap<QString, qint64> cpuAtQuiet;
    for (const Event& e : events) {
        QTimer::singleShot(int(e.atMs), &app, [&, e] {
            switch (e.kind) {
            case Event::Reboot:
                std::printf("  %.1f min: the router reboots for %d s\n",
                            (SoakClock::Now() - run.startMs) / 60000.0, e.lastsMs / 1000);
                router.Reboot(e.lastsMs);
                break;
            case Event::SipRestart:
                std::printf("  %.1f min: its SIP service restarts\n",
                            (SoakClock::Now() - run.startMs) / 60000.0);
                router.RestartSip(e.lastsMs);
                break;
            case Event::Readdress: {
                const QString next = boxAddress.endsWith(".10") ? QStringLiteral("192.0.2.20")
                                                                : QStringLiteral("192.0.2.10");
                std::printf("  %.1f min: the box's address changes to %s\n",
                            (SoakClock::Now() - run.startMs) / 60000.0, qPrintable(next));
                if (box.host().Readdress(boxAddress + "/24", next + "/24", &why)) {
                    boxAddress = next;
                    ++run.addressSwaps;
                } else {
                    std::printf("    failed: %s\n", qPrintable(why));
                }
                break;
            }
            case Event::Quiet:
                calling.SetQuiet(true);
                quietStart = SoakClock::Now();
                cpuAtQuiet[boxSampler.Name()] = boxSampler.CpuMs();
                cpuAtQuiet[deskSampler.Name()] = deskSampler.CpuMs();
                QTimer::singleShot(e.lastsMs, &app, [&] {
                    run.quietMs += SoakClock::Now() - quietStart;
                    for (const ProcessSampler* s : {&boxSampler, &deskSampler})
                        run.quietCpuMs[s->Name()] += s->CpuMs() - cpuAtQuiet[s->Name()];
                    calling.SetQuiet(false);
                });
                break;
            }
            std::fflush(stdout);
        });
    }
    QTimer::singleShot(int(warm), &calling, &SoakCalls::Start);
    QTimer poll, sample;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        router.Poll();
        box.ringwatch().output(); // read as it comes, so that nothing waits in a pipe
        desk.ringwatch().output();
    });
    poll.start(100);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        boxSampler.Take();
        deskSampler.Take();
    });
    boxSampler.Take();
    deskSampler.Take();
    sample.start(minutes < 10 ? 10000 : 60000);
    QTimer::singleShot(int(lengthMs), &app, [&] {
        calling.Stop();
        // The last repetitions and e-mails, then the end as a service stop ends it.
        QTimer::singleShot(6000, &app, [&] {
            run.endMs = SoakClock::Now();
            boxSampler.Take();
            deskSampler.Take();
            router.Poll();
            box.ringwatch().Signal(SIGTERM);
            desk.ringwatch().Signal(SIGTERM);
            box.ringwatch().WaitForExit(30000);
            desk.ringwatch().WaitForExit(30000);
            app.quit();
        });
    });
    app.exec();

    if (!router.Problem().isEmpty())
        std::printf("soak: the router failed: %s\n", qPrintable(router.Problem()));
    run.outages = router.Outages();
    run.registrations = router.Registrations();
    run.calls = calling.Sent();
    run.notOffered = calling.NotOffered();
    run.boxSaid = box.ringwatch().output();
    run.deskSaid = desk.ringwatch().output();
    run.samplers = {&boxSampler, &deskSampler};
    run.mailsReceived = int(smtp.messages().size());
    FilesOf("box", box.ringwatch().home(), &run.files);
    FilesOf("desk", desk.ringwatch().home(), &run.files);
    if (args.isSet("keep")) {
        QDir().mkpath(args.value("keep"));
        for (const auto& [name, text] : {std::pair<QString, QString>{"box.txt", run.boxSaid},
                                         std::pair<QString, QString>{"desk.txt", run.deskSaid}}) {
            QFile file(QDir(args.value("keep")).filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(text.toUtf8());
        }
        QFile::copy(box.ringwatch().programFolder() + "/RingWatch.log",
                    QDir(args.value("keep")).filePath("box-sip.log"));
    }
    const bool met = ReportSoak(run);
    return met && router.Problem().isEmpty() ? 0 : 1;
}
