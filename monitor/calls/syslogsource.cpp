/*
 * Turns each datagram the UDP listener hands on into a call when SyslogCallNumber finds a number
 * in its text; any other text is dropped without a trace.
 */
#include "monitor/calls/syslogsource.h"

#include "monitor/calls/calllines.h"

SyslogSource::SyslogSource(QObject* parent) : CallSource(parent) {
    connect(&listener_, &UdpListener::received, this, &SyslogSource::SYSLOG_UDPSVUDPRead);
}

bool SyslogSource::Start(quint16 port, QString* error) {
    return listener_.Start(port, QUdpSocket::DefaultForPlatform, error);
}

void SyslogSource::SYSLOG_UDPSVUDPRead(const QString& text) {
    if (const std::optional<QString> getNo = SyslogCallNumber(text))
        emit callArrived({QLatin1String(kSource), *getNo, QString()});
}
