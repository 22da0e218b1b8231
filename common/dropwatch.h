#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

// What the system dropped for a listening UDP socket in a burst, said on standard error a
// second after the traffic ("<name>: N datagram(s) dropped by the system"): the check runs
// only after datagrams came, so an idle program is never woken.
class UdpDropWatch : public QObject {
    Q_OBJECT
public:
    using Category = const QLoggingCategory& (*)();

    UdpDropWatch(const char* name, Category category, QObject* parent = nullptr);

    // Counts from now on for the socket; -1: none.
    void Watch(qintptr socket);
    // Datagrams came: the count is looked at a second later.
    void Traffic() {
        if (socket_ >= 0 && !check_.isActive())
            check_.start();
    }

private:
    void Check();

    const char* name_;
    Category category_;
    qintptr socket_ = -1;
    qint64 reported_ = 0; // drops said so far
    QTimer check_;
};
