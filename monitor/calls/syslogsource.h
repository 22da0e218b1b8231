#pragma once

#include "monitor/calls/callsource.h"
#include "monitor/calls/udplistener.h"

// The router's syslog (UDP 514, from start-up to exit): a line that reports an incoming call
// is a call with the number after "from" and no called number; every other line is passed
// over.
class SyslogSource : public CallSource {
    Q_OBJECT
public:
    static constexpr char kSource[] = "syslog";

    explicit SyslogSource(QObject* parent = nullptr);

    // False (and why) when the port cannot be had.
    bool Start(quint16 port, QString* error);
    bool IsActive() const { return listener_.IsActive(); }
    quint16 Port() const { return listener_.Port(); }
    const UdpListener& Listener() const { return listener_; }

    // One datagram as it came.
    void SYSLOG_UDPSVUDPRead(const QString& text);

private:
    UdpListener listener_{"syslog"};
};
