#pragma once

#include "bench/soakcalls.h"
#include "bench/soakrouter.h"
#include "bench/soaksampler.h"

#include <QList>
#include <QMap>
#include <QString>

// What a soak run left to be judged: the router's outages and registrations, the calls sent,
// what each screen said it handled, the samples of each program, the files they wrote, and the
// CPU they used in the quiet stretches.
struct SoakRun {
    qint64 startMs = 0, endMs = 0; // of the measured part (the box registered first)
    qint64 warmupMs = 0;           // samples before this are not judged
    QList<SoakRouter::Outage> outages;
    QList<SoakRouter::Registration> registrations;
    QString boxUser; // the box's contact holds sip:<user>@
    QList<SoakCalls::Call> calls;
    int notOffered = 0;
    QString boxSaid, deskSaid; // their standard error
    QList<const ProcessSampler*> samplers;
    QMap<QString, qint64> files;      // every file a program wrote, with its size
    QMap<QString, qint64> quietCpuMs; // CPU in the quiet stretches, per program
    qint64 quietMs = 0;               // their length in all
    int mailsReceived = 0;
    int addressSwaps = 0;
    // Run as a test: the goals that are times (the return within 2 s) are said, not required —
    // a test keeps no time on a loaded machine; the benchmark requires them.
    bool timesRequired = true;
};

// Prints the figures and the goals; true when every goal is met.
bool ReportSoak(const SoakRun& run);
