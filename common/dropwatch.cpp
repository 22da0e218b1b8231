/*
 * Warns of datagrams the system dropped, by comparing the socket's drop count with the last one
 * seen whenever the single-shot timer started by Traffic runs out.
 */
#include "common/dropwatch.h"

#include "common/udpbuffer.h"

UdpDropWatch::UdpDropWatch(const char* name, Category category, QObject* parent)
    : QObject(parent), name_(name), category_(category) {
    check_.setSingleShot(true);
    check_.setInterval(1000);
    connect(&check_, &QTimer::timeout, this, &UdpDropWatch::Check);
}

void UdpDropWatch::Watch(qintptr socket) {
    check_.stop();
    socket_ = socket;
    // Earlier drops are the starting point: 7 now and 10 at the check report 3.
    reported_ = socket >= 0 ? DroppedDatagrams(socket) : 0;
}

void UdpDropWatch::Check() {
    if (socket_ < 0)
        return;
    const qint64 drops = DroppedDatagrams(socket_);
    if (drops > reported_)
        qCWarning(category_).noquote()
            << QStringLiteral("%1: %2 datagram(s) dropped by the system (receive buffer full)")
                   .arg(QLatin1String(name_))
                   .arg(drops - reported_);
    reported_ = qMax(reported_, drops);
}
