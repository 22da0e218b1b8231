/*
 * Exchanges datagrams over a loopback socket, running the event loop while it waits. receive
 * remembers the sender's port and reply sends there, so a datagram must have been received before
 * the first reply.
 */
#include "testkit/udppeer.h"

#include "testkit/wait.h"

#include <QNetworkDatagram>

UdpPeer::UdpPeer(quint16 port) {
    socket_.bind(QHostAddress::LocalHost, port);
}

QString UdpPeer::receive(int timeoutMs) {
    if (!WaitUntil([&] { return socket_.hasPendingDatagrams(); }, timeoutMs))
        return QString();
    const QNetworkDatagram d = socket_.receiveDatagram();
    lastPort_ = quint16(d.senderPort());
    return QString::fromUtf8(d.data());
}

void UdpPeer::sendTo(quint16 port, const QByteArray& bytes) {
    sendTo(QHostAddress::LocalHost, port, bytes);
}

void UdpPeer::sendTo(const QHostAddress& address, quint16 port, const QByteArray& bytes) {
    socket_.writeDatagram(bytes, address, port);
}

// Takes the full time and consumes nothing: a datagram left waiting from before the call makes it
// false too.
bool UdpPeer::silent(int ms) {
    SpinEvents(ms);
    return !socket_.hasPendingDatagrams();
}

quint16 FreeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}
