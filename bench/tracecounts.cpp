/*
 * Reads a saved strace log line by line, keeps the calls that began within the window and sorts
 * them into renames, opens for writing and syncs. A sync of a file other than the working folder
 * or its data.txt waits under its thread until that thread's next rename tells which file it
 * served.
 */
#include "bench/tracecounts.h"

#include "testkit/files.h"

#include <QRegularExpression>
#include <QStringList>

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
            // The last quoted string of a rename is its target: ".data.txt.next",
            // "/home/u/data.txt" gives data.txt once the folders are cut off.
            const QString target = renamedTo.match(args).captured(1).section(u'/', -1);
            counts.settingsReplaced += target == QLatin1String("RingWatch.conf");
            // Taking the count also clears it, so a thread's two syncs go to this rename and none
            // to its next one.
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
    // Syncs that no rename claimed within the window; with them the values of syncsFor add up to
    // syncs.
    for (const int left : waiting)
        counts.syncsFor[QStringLiteral("other")] += left;
    return counts;
}
