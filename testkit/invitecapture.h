#pragma once

#include "testkit/readerthread.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// The first INVITE per Call-ID at each watched UDP port on loopback, as the kernel timed it (a
// packet socket, needs root): the moment the datagram reached the callee's socket, whatever the
// callee does after. Times are RealNow()'s.
class InviteCapture {
public:
    ~InviteCapture() { Stop(); }

    // False (and why) when no packet socket on lo can be had.
    bool Start(const QSet<quint16>& ports, QString* error);
    void Stop() { reader_.Stop(); }

    // When the first INVITE of the call reached the port; 0 when none has been seen.
    qint64 FirstArrival(quint16 port, const QByteArray& callId) const;
    // INVITE datagrams seen at the port, repeats included.
    int Datagrams(quint16 port) const;

private:
    bool Read(int fd);

    QSet<quint16> ports_;
    std::vector<unsigned char> packet_ = std::vector<unsigned char>(70000); // the reader's
    mutable std::mutex mutex_;
    std::map<std::pair<quint16, QByteArray>, qint64> first_;
    std::map<quint16, int> datagrams_;
    ReaderThread reader_; // last: ends before what it fills goes away
};
