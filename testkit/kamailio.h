#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Kamailio on 127.0.0.1 as the router's registrar: digest challenge with qop "auth" against
// one plain password, registrations in memory, and INVITEs for an extension routed to its
// registered contact. Stopped when the object goes away.
class KamailioRegistrar {
public:
    KamailioRegistrar() = default;
    ~KamailioRegistrar();
    KamailioRegistrar(const KamailioRegistrar&) = delete;
    KamailioRegistrar& operator=(const KamailioRegistrar&) = delete;

    // Path of the kamailio binary; empty when it is not installed.
    static QString Binary();

    // What a longer run asks of it beside the defaults.
    struct Options {
        int maxExpires = 0;    // the longest registration it grants (0: its own default)
        bool logSaves = false; // a line "SAVED <contact>" for each contact it registers
    };
    Options options;

    // Starts it on the IPv4 address and port and waits until it answers; false (and why)
    // when it does not.
    bool Start(quint16 port, const QString& realm, const QString& password, QString* error,
               const QString& address = QStringLiteral("127.0.0.1"));
    void Stop();
    quint16 port() const { return port_; }
    // What it wrote to standard error, for failure messages.
    QString output();

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QString output_;
};
