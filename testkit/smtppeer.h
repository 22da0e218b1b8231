#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The SMTP server of the tests (testkit/smtp_peer.py on aiosmtpd), on 127.0.0.1 unless told.
class SmtpPeer {
public:
    struct Options {
        QString user = "ringwatch";
        QString password = "mail-pw";
        QString certFile, keyFile;   // STARTTLS offered when set
        bool silent = false;         // accepts connections and never answers
        bool refuseStartTls = false; // offers STARTTLS, answers it with 454
        bool plainOnly = false;      // offers AUTH PLAIN but not LOGIN
        QString address = "127.0.0.1";
        int lifetimeSec = 120;
        int stallEvery = 0; // every n-th message is answered only after ...
        int stallSec = 0;   // ... this many seconds
    };

    ~SmtpPeer();
    // False (and why) when it does not come up.
    bool Start(const Options& options, QString* error);
    quint16 port() const { return port_; }
    // The messages it accepted, as received, in order.
    QList<QByteArray> messages() const;
    // Its event log (AUTH, MAIL FROM/RCPT TO).
    QList<QJsonObject> events() const;

    static QString Python(); // Debian's python3, which has aiosmtpd

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};
