#pragma once

#include "common/dropwatch.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The SIP socket: read on the owner's thread (no hand-over between threads on the way to a
// call), every datagram decoded as UTF-8 (invalid bytes become replacement characters) and
// handled in arrival order. A flood waits in the socket's widened buffer and is read a batch
// at a time, so that the rest of the program keeps its turn. Requests to the router leave from
// the same socket, so that a registrar answering to the source port reaches it as well as one
// answering to the Via port. What the system drops in a flood is counted and said, as the
// other listeners do.
class SipListener : public QObject {
    Q_OBJECT
public:
    explicit SipListener(QObject* parent = nullptr);
    ~SipListener() override;

    // Binds every local IPv4 address at the port (0: one the system chooses); false (and why)
    // when it cannot.
    bool Start(quint16 port, QString* error);
    // The port it listens on while active.
    quint16 BoundPort() const { return boundPort_; }
    void Stop();
    bool IsActive() const;

    // Sends one datagram; from the listening socket while it is active, else from a socket of
    // the system's choosing.
    bool Send(const QByteArray& datagram, const QHostAddress& to, quint16 port, QString* error);

signals:
    void datagramReceived(const QString& text);

private:
    void ReadPending();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray buffer_; // one datagram at a time, of any size UDP carries
    UdpDropWatch drops_;
    quint16 boundPort_ = 0;
};
