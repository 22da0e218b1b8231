#pragma once

#include <QObject>
#include <QString>

// The SIP log of debug and log mode: every message sent and received under a line with its
// time and direction (→ sent, ← received), appended to the log file the moment it passes, so a
// kill or a power cut loses nothing that was said before it, and nothing is kept in memory. The
// file is turned over as logrotate would: the last run's file, and the file grown past a size,
// become .1 (the older .1 becomes .2, and so on, `kept` of them).
class SipLog : public QObject {
    Q_OBJECT
public:
    struct Options {
        qint64 rotateBytes = 4 * 1024 * 1024;
        int kept = 2;
    };
    Options options;

    using QObject::QObject;

    // The log of this run begins at path (the last run's turned over); nothing outside the two
    // modes.
    void Start(const QString& path, bool enabled);
    void Append(const QString& text, bool sent);
    // The end: where the log is, said on standard error; nothing more is written.
    void Finish();
    bool Enabled() const { return enabled_; }

    // Where the log goes by default: beside the program, else in the working directory.
    static QString DefaultPath();

signals:
    void appended(const QString& entry);

private:
    void TurnOver();

    bool enabled_ = false;
    bool failing_ = false; // a write failed: said once, until one goes through again
    QString path_;
};
