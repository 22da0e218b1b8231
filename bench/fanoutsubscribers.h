#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MqttClient;

// Many plain MQTT subscribers of one topic, each the product's own MqttClient (no RingWatch
// behind them): all on one thread of their own, so that what the bench's main thread does never
// holds their messages up. Each message is kept with the time it reached its subscriber's
// handler (RealNow()). A second topic, subscribed after the first, tells when they listen.
class FanoutSubscribers {
public:
    struct Arrival {
        qint64 at;
        QByteArray payload;
    };

    FanoutSubscribers(quint16 port, const QString& topic);
    ~FanoutSubscribers();
    FanoutSubscribers(const FanoutSubscribers&) = delete;
    FanoutSubscribers& operator=(const FanoutSubscribers&) = delete;

    // Connects `count` subscribers and returns once each has heard a probe on the second topic
    // (so the first is subscribed too); false (and why) when they do not within the time.
    bool Start(int count, int timeoutMs, QString* error);
    int size() const { return int(clients_.size()); }
    // The messages on the topic so far, per subscriber.
    std::vector<std::vector<Arrival>> Arrivals() const;
    // Messages on the topic so far, all subscribers together.
    qint64 Total() const;

private:
    void Run(const std::function<void()>& work);
    void Arrived(size_t index, const QString& topic, const QByteArray& payload);

    quint16 port_;
    QString topic_, probeTopic_;
    QThread thread_;
    std::unique_ptr<QObject> home_; // lives on the thread: what runs there runs through it
    std::vector<MqttClient*> clients_;
    mutable std::mutex mutex_;
    std::vector<std::vector<Arrival>> arrivals_;
    std::vector<int> probes_;
    qint64 total_ = 0;
};
