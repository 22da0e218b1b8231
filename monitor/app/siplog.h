#pragma once

#include <QObject>
#include <QStringList>

// The SIP log of debug and log mode: every message sent and received under a line with its
// time and direction (→ sent, ← received), kept while the program runs and saved at its end.
class SipLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Kept only in debug or log mode.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    void Append(const QString& text, bool sent);
    const QStringList& Lines() const { return lines_; }
    // Written as UTF-8 (said on standard error either way); nothing outside the two modes.
    void Save(const QString& path) const;

    // Where the log goes by default: beside the program, else in the working directory.
    static QString DefaultPath();

signals:
    void appended(const QString& entry);

private:
    bool enabled_ = false;
    QStringList lines_;
};
