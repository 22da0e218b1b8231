#pragma once

#include <QList>
#include <QString>

// What a running program holds, read from /proc now and then: resident memory, threads, open
// files and the CPU time it used; with the trend of each over the run.
class ProcessSampler {
public:
    struct Sample {
        qint64 atMs = 0;
        qint64 rssKib = 0;
        int threads = 0;
        int files = 0;
        qint64 cpuMs = 0; // user and system
    };

    explicit ProcessSampler(QString name) : name_(std::move(name)) {}
    void SetPid(qint64 pid) { pid_ = pid; }
    // One sample now; false when the process is gone.
    bool Take();
    // The CPU time used so far (for the quiet stretches).
    qint64 CpuMs() const;

    const QString& Name() const { return name_; }
    const QList<Sample>& Samples() const { return samples_; }
    // The least-squares slope per minute of a field over the samples from fromMs on.
    double SlopePerMinute(qint64 Sample::*field, qint64 fromMs) const;
    double SlopePerMinute(int Sample::*field, qint64 fromMs) const;
    // The highest and lowest value of a field over the samples from fromMs on.
    std::pair<qint64, qint64> Range(qint64 Sample::*field, qint64 fromMs) const;
    std::pair<qint64, qint64> Range(int Sample::*field, qint64 fromMs) const;

private:
    template <typename F> double Slope(F field, qint64 fromMs) const;
    template <typename F> std::pair<qint64, qint64> MinMax(F field, qint64 fromMs) const;

    QString name_;
    qint64 pid_ = 0;
    QList<Sample> samples_;
};
