#pragma once

#include "testkit/readerthread.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <mutex>
#include <sys/types.h>
#include <utility>
#include <vector>

// baresip (Debian's baresip-core) as a SIP phone beside RingWatch: an extension registered at a
// registrar on 127.0.0.1:5060 that never answers by itself. Its output comes through a pipe read
// by a thread of its own, each line stamped (RealNow()) the moment it came. Stopped when it goes
// away.
class BaresipPeer {
public:
    static QString Binary(); // empty when baresip is not installed

    BaresipPeer() = default;
    ~BaresipPeer() { Stop(); }
    BaresipPeer(const BaresipPeer&) = delete;
    BaresipPeer& operator=(const BaresipPeer&) = delete;

    // Listens on 127.0.0.1:port and registers as the extension with the password; false (and
    // why) when it does not start. The menu module says "Incoming call" for an offer.
    bool Start(const QByteArray& extension, quint16 port, const QString& password, QString* error);
    void Stop();

    // The output lines holding the text, with the time each arrived.
    std::vector<std::pair<qint64, QByteArray>> Lines(const QByteArray& text) const;
    QByteArray Output() const;

private:
    bool Read(int fd);

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    QByteArray pending_; // the reader's: a line not ended yet
    mutable std::mutex mutex_;
    std::vector<std::pair<qint64, QByteArray>> lines_;
    ReaderThread reader_; // last: ends before what it fills goes away
};
