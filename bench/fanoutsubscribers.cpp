/*
 * Runs a set of MQTT clients on one separate thread and gathers what each hears under a mutex, so
 * that the calling thread can wait and read meanwhile. Start makes the clients through Run, then
 * publishes probes until each client has counted one. The message handler stamps each message and
 * sorts it into probe or arrival. The destructor deletes the clients through Run too, and only
 * then ends the thread.
 */
#include "bench/fanoutsubscribers.h"

#include "monitor/broker/mqttclient.h"
#include "testkit/mosquittobroker.h"
#include "testkit/realclock.h"
#include "testkit/wait.h"

#include <QCoreApplication>
#include <algorithm>

FanoutSubscribers::FanoutSubscribers(quint16 port, const QString& topic)
    : port_(port), topic_(topic), probeTopic_(topic + QStringLiteral("-bench-probe")),
      home_(std::make_unique<QObject>()) {
    home_->moveToThread(&thread_);
    thread_.start();
}

FanoutSubscribers::~FanoutSubscribers() {
    // Made on the thread, ended there: their events are posted to it.
    Run([this] {
        for (MqttClient* client : clients_)
            delete client;
    });
    clients_.clear();
    thread_.quit();
    thread_.wait();
    // With the thread finished, no event can still be running on home_, so it can be deleted from
    // here.
    home_.reset();
}

// Blocks until the work has returned, so lambdas may capture the caller's locals by reference.
// Called from the thread itself it would deadlock.
void FanoutSubscribers::Run(const std::function<void()>& work) {
    QMetaObject::invokeMethod(home_.get(), work, Qt::BlockingQueuedConnection);
}

bool FanoutSubscribers::Start(int count, int timeoutMs, QString* error) {
    {
        // Sized before the first client exists, because Arrived indexes both vectors without a
        // check.
        std::lock_guard lock(mutex_);
        arrivals_.assign(size_t(count), {});
        probes_.assign(size_t(count), 0);
    }
    const QString tag = QString::number(QCoreApplication::applicationPid());
    bool started = true;
    Run([&] {
        for (int i = 0; i < count && started; ++i) {
            auto* client = new MqttClient(4096);
            clients_.push_back(client);
            QObject::connect(client, &MqttClient::messageArrived, client,
                             [this, i](const QString& topic, const QByteArray& payload) {
                                 Arrived(size_t(i), topic, payload);
                             });
            const MqttEndpoint endpoint{.host = QStringLiteral("127.0.0.1"),
                                        .port = port_,
                                        .clientId = QStringLiteral("bench-%1-%2").arg(tag).arg(i),
                                        .subscriptions = {topic_, probeTopic_}};
            started = client->Start(endpoint, MqttTiming{.firstRetryMs = 200}, error);
        }
    });
    if (!started)
        return false;
    const auto listening = [&] {
        std::lock_guard lock(mutex_);
        return int(std::count_if(probes_.begin(), probes_.end(), [](int n) { return n > 0; }));
    };
    // A probe every little while until each has heard one.
    const bool all = WaitUntil(
        [&] {
            if (listening() == count)
                return true;
            // A probe published before a client has subscribed does not reach it, hence the
            // repeats; early clients may count several, so listening() tests for more than zero.
            PublishMqtt(port_, probeTopic_, "probe");
            return WaitUntil([&] { return listening() == count; }, 200);
        },
        timeoutMs);
    if (!all)
        *error = QStringLiteral("%1 of %2 subscribers listening").arg(listening()).arg(count);
    return all;
}

void FanoutSubscribers::Arrived(size_t index, const QString& topic, const QByteArray& payload) {
    // Taken before the lock, so that waiting for the mutex does not count as delivery time.
    const qint64 at = RealNow();
    std::lock_guard lock(mutex_);
    if (topic == probeTopic_) {
        ++probes_[index];
        return;
    }
    arrivals_[index].push_back({at, payload});
    ++total_;
}

std::vector<std::vector<FanoutSubscribers::Arrival>> FanoutSubscribers::Arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

qint64 FanoutSubscribers::Total() const {
    std::lock_guard lock(mutex_);
    return total_;
}
