#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Mosquitto on 127.0.0.1 as the tests' broker, on a port of its own: anonymous, or with users
// from a password file and what each may read and write (an ACL); TLS with a certificate the
// test's CA signed; sessions kept in a file over a stop and a start (the same port).
class MosquittoBroker {
public:
    struct User {
        QString name, password;
        QStringList read, write; // topic patterns
    };
    struct Options {
        QList<User> users;         // none: anyone may connect and use any topic
        QString certFile, keyFile; // TLS when set
        QStringList addresses{QStringLiteral("127.0.0.1")}; // where it listens, on one port
    };

    MosquittoBroker() = default;
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Path of the mosquitto binary; empty when it is not installed.
    static QString Binary();

    // Starts it and waits until it takes connections; false (and why) when it does not.
    bool Start(const Options& options, QString* error);
    // Again, after Stop: the same port, the sessions it saved.
    bool Start(QString* error);
    void Stop();
    bool IsRunning() const { return process_.state() == QProcess::Running; }
    quint16 port() const { return port_; }
    QString output();

private:
    bool WriteConfig(QString* error);

    QTemporaryDir dir_;
    QProcess process_;
    Options options_;
    quint16 port_ = 0;
    QString output_;
};

// mosquitto_sub against a broker of the tests: what it receives, one message per line as
// "topic payload" (-v). Stopped when it goes away.
class MqttSubscriber {
public:
    MqttSubscriber(quint16 port, QStringList topics) : port_(port), topics_(std::move(topics)) {}
    ~MqttSubscriber();

    // Set before Start; TLS when caFile is set.
    QString host = QStringLiteral("127.0.0.1");
    QString user, password, caFile;

    // Starts listening; returns once it is subscribed (retained messages may come at once).
    bool Start(QString* error);
    // The messages received so far, each "topic payload".
    QStringList Messages();

private:
    quint16 port_;
    QStringList topics_;
    QProcess process_;
    QByteArray received_;
};

// One message published with mosquitto_pub (QoS 1); false when it failed.
bool PublishMqtt(quint16 port, const QString& topic, const QByteArray& payload);

// Where and as whom mosquitto_pub connects, when it is not anonymous on loopback.
struct MqttLogin {
    QString host = QStringLiteral("127.0.0.1");
    QString user, password, caFile; // TLS when caFile is set
};
bool PublishMqtt(const MqttLogin& login, quint16 port, const QString& topic,
                 const QByteArray& payload);
