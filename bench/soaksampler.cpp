/*
 * Samples a process through /proc and works out ranges and trends from the samples kept. Take adds
 * one sample, stamped by SoakClock so that it lines up with the times of outages and calls; the
 * pid must be set first. SlopePerMinute and Range hand a pointer to the wanted field to the
 * templates Slope and MinMax, which skip samples from before fromMs.
 */
#include "bench/soaksampler.h"

#include "bench/soakclock.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <limits>
#include <unistd.h>

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

qint64 ProcessSampler::CpuMs() const {
    // Fields 14 and 15 of stat, after the name in parentheses (which may hold blanks).
    const QByteArray stat = Read(QStringLiteral("/proc/%1/stat").arg(pid_));
    // What follows the last ')' and its blank begins at field 3, so fields 14 and 15 are at 11 and
    // 12. An unreadable stat gives too few fields, and so -1.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

bool ProcessSampler::Take() {
    const QByteArray status = Read(QStringLiteral("/proc/%1/status").arg(pid_));
    // Nothing is stored for a process that is gone, as a sample of zeros would drag down the
    // lowest values.
    if (status.isEmpty())
        return false;
    Sample sample;
    sample.atMs = SoakClock::Now();
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("VmRSS:"))
            sample.rssKib = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        else if (line.startsWith("Threads:"))
            sample.threads = line.mid(8).trimmed().toInt();
    }
    sample.files = int(QDir(QStringLiteral("/proc/%1/fd").arg(pid_))
                           .entryList(QDir::System | QDir::NoDotAndDotDot)
                           .size());
    sample.cpuMs = CpuMs();
    samples_.append(sample);
    return true;
}

template <typename F> double ProcessSampler::Slope(F field, qint64 fromMs) const {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples_) {
        if (s.atMs < fromMs)
            continue;
        // Time in minutes makes the slope one per minute. Values 100, 110, 120 at minutes 0, 1, 2
        // give d = 6 and a slope of 60 / 6 = 10.
        const double x = s.atMs / 60000.0, y = double(s.*field);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    // A single sample, or several at the same time, define no line.
    return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

template <typename F>
std::pair<qint64, qint64> ProcessSampler::MinMax(F field, qint64 fromMs) const {
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    for (const Sample& s : samples_)
        if (s.atMs >= fromMs) {
            low = qMin<qint64>(low, s.*field);
            high = qMax<qint64>(high, s.*field);
        }
    // low stays above high only when there is no sample from fromMs on.
    return low > high ? std::pair<qint64, qint64>{0, 0} : std::pair<qint64, qint64>{low, high};
}

// The sample's fields are qint64 or int, and a pointer to member fits one exact type, hence an
// overload for each.
double ProcessSampler::SlopePerMinute(qint64 Sample::*field, qint64 fromMs) const {
    return Slope(field, fromMs);
}

double ProcessSampler::SlopePerMinute(int Sample::*field, qint64 fromMs) const {
    return Slope(field, fromMs);
}

std::pair<qint64, qint64> ProcessSampler::Range(qint64 Sample::*field, qint64 fromMs) const {
    return MinMax(field, fromMs);
}

std::pair<qint64, qint64> ProcessSampler::Range(int Sample::*field, qint64 fromMs) const {
    return MinMax(field, fromMs);
}
