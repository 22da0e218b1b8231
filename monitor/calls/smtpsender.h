#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

// Sends one composed message through an SMTP server with libcurl. TLS whenever the server
// can: implicit TLS on port 465, STARTTLS when the server offers it (certificate and host name
// verified); a server without TLS gets the plain exchange. AUTH LOGIN when an account is given.
// Every wait is bounded. Every failure gives false (and why in *error); nothing is thrown.
struct SmtpSettings {
    QString server;
    QString port; // text; not a number: 587
    bool auth = true;
    QString account;
    QString password;
    QString from; // envelope sender
    QStringList recipients;
    QString caFile; // CA certificates to trust; empty: the system's
    int connectTimeoutSec = 15;
    int replyTimeoutSec = 30;
    // When set and it turns true, the send gives up (within about a second).
    const std::atomic<bool>* stop = nullptr;
};

bool SendSmtpMessage(const SmtpSettings& settings, const QByteArray& message,
                     QString* error = nullptr);

// The port number used for a port text.
int SmtpPort(const QString& text);
