#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>

class QUdpSocket;

// The syslog listener (from start-up to exit), the relay listener (while not logged in) and
// the relay sender, on the main thread. Datagrams are accepted from any sender; each is
// decoded as UTF-8 (invalid bytes become replacement characters) and handed on by a signal.
class CallListeners : public QObject {
    Q_OBJECT
public:
    explicit CallListeners(QObject* parent = nullptr);
    ~CallListeners() override;

    // Binds every local IPv4 address; false (and why) when the port cannot be had.
    bool StartSyslog(quint16 port, QString* error);
    bool SyslogActive() const;
    quint16 SyslogPort() const;

    // The relay listener shares its port, so that several receivers on one host (other users)
    // all get the broadcasts.
    bool SetRelayActive(bool active, quint16 port, QString* error);
    bool RelayActive() const;

    // Sends the relay datagram as UTF-8 with broadcasting allowed.
    bool Broadcast(const QString& text, const QHostAddress& to, quint16 port, QString* error);

signals:
    void syslogReceived(const QString& text);
    void relayReceived(const QString& text);

private:
    std::unique_ptr<QUdpSocket> syslog_;
    std::unique_ptr<QUdpSocket> relay_;
};
