#include "monitor/calls/relaylink.h"

#include "monitor/calls/calllines.h"

RelayLink::RelayLink(QObject* parent) : CallSource(parent) {
    connect(&listener_, &UdpListener::received, this, &RelayLink::CTI_UDPSVUDPRead);
}

void RelayLink::SetPort(quint16 port, const QHostAddress& broadcastTo) {
    port_ = port;
    broadcastTo_ = broadcastTo;
}

bool RelayLink::SetLoggedIn(bool loggedIn, QString* error) {
    loggedIn_ = loggedIn;
    if (loggedIn) {
        listener_.Stop();
        return true;
    }
    return listener_.IsActive() ||
           listener_.Start(port_, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint, error);
}

void RelayLink::CTI_UDPSVUDPRead(const QString& text) {
    if (const auto numbers = RelayCallNumbers(text))
        emit callArrived({QLatin1String(kSource), numbers->first, numbers->second});
}

void RelayLink::CallHandled(const CallEvent& call) {
    // Only a logged-in instance sends (and then it does not listen); an instance whose relay
    // port could not be had is still not logged in, and stays silent.
    // A call from another screen by the broker has its publisher on the LAN already: sent
    // again it would reach the relay's listeners twice.
    if (!loggedIn_ || !call.handled || call.source == QLatin1String(kSource) ||
        !call.origin.isEmpty())
        return;
    QUdpSocket sender;
    const QByteArray bytes = RelayText(call.getNo, call.myNo).toUtf8();
    if (sender.writeDatagram(bytes, broadcastTo_, port_) != bytes.size())
        emit broadcastFailed(sender.errorString());
}
