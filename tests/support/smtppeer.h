#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The SMTP server of the tests (tests/support/smtp_peer.py on aiosmtpd), on 127.0.0.1.
class SmtpPeer {
public:
    struct Options {
        QString user = "ringwatch";
        QString password = "mail-pw";
        QString certFile, keyFile; // STARTTLS offered when set
        bool silent = false;       // accepts connections and never answers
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

#define REQUIRE_AIOSMTPD()                                                                         \
    do {                                                                                           \
        if (SmtpPeer::Python().isEmpty()) {                                                        \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                               \
                FAIL() << "python3-aiosmtpd is not installed (scripts/install-deps does)";         \
            GTEST_SKIP() << "python3-aiosmtpd is not installed";                                   \
        }                                                                                          \
    } while (0)
