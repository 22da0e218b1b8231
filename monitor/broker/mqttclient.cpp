#include "monitor/broker/mqttclient.h"

#include <QMetaObject>
#include <QPointer>
#include <QSignalBlocker>
#include <mutex>

// Between the session's thread and this object: events are posted to the owner while it
// lives, and the arrivals waiting for it are counted.
struct MqttClient::Mailbox {
    std::mutex mutex;
    MqttClient* owner = nullptr;
    std::atomic<int> waiting{0};
    std::atomic<qint64> dropped{0};

    template <typename F> void Post(F&& work) {
        std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(owner, std::forward<F>(work), Qt::QueuedConnection);
    }
};

MqttClient::MqttClient(qsizetype maxPayload, QObject* parent)
    : QObject(parent), maxPayload_(maxPayload), mailbox_(std::make_shared<Mailbox>()) {
    qRegisterMetaType<MqttLinkState>();
    mailbox_->owner = this;
}

MqttClient::~MqttClient() {
    blockSignals(true); // those who listen may be gone before it
    Stop(500);
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
}

bool MqttClient::Start(const MqttEndpoint& endpoint, const MqttTiming& timing, QString* problem) {
    Stop();
    const std::shared_ptr<Mailbox> box = mailbox_;
    MqttSessionEvents events;
    // Events of a session stopped before are passed over (they may come after its end).
    const quint64 generation = ++generation_;
    events.state = [box, generation](const MqttLinkState& state) {
        box->Post([box, generation, state] { box->owner->OnState(generation, state); });
    };
    events.message = [box, generation](const QString& topic, QByteArray payload, bool retained) {
        if (box->waiting.load() >= kMaxArrivedWaiting) {
            if (box->dropped.fetch_add(1) == 0)
                box->Post([box] { emit box->owner->arrivalsDropped(box->dropped.exchange(0)); });
            return;
        }
        ++box->waiting;
        box->Post([box, generation, topic, payload = std::move(payload), retained] {
            --box->waiting;
            if (generation == box->owner->generation_)
                emit box->owner->messageArrived(topic, payload, retained);
        });
    };
    events.refused = [box, generation](const QString& topic) {
        box->Post([box, generation, topic] {
            if (generation == box->owner->generation_)
                emit box->owner->subscriptionRefused(topic);
        });
    };
    events.oversized = [box](const QString& topic, qsizetype size) {
        box->Post([box, topic, size] { emit box->owner->messageTooLarge(topic, size); });
    };
    events.delivered = [box, generation](int) {
        box->Post([box, generation] { box->owner->OnDelivered(generation); });
    };
    session_ = MqttSession::Make(endpoint, timing, maxPayload_, std::move(events));
    if (!session_->Start(problem)) {
        session_.reset();
        return false;
    }
    return true;
}

void MqttClient::Publish(const QString& topic, const QByteArray& payload, bool retain) {
    queue_.append({topic, payload, retain});
    if (queue_.size() > kMaxQueued) {
        queue_.removeFirst();
        ++dropped_;
    }
    Flush();
}

void MqttClient::Stop(int waitMs) {
    if (!session_)
        return;
    session_->Stop(waitMs);
    session_.reset();
    inFlight_ = 0;
    if (state_.phase != MqttLinkState::Phase::Off) {
        state_ = MqttLinkState();
        emit stateChanged(MqttLinkState(state_)); // a copy: a handler may start anew
    }
}

void MqttClient::OnState(quint64 generation, const MqttLinkState& state) {
    if (!session_ || generation != generation_)
        return; // from a session that was stopped
    state_ = state;
    if (IsConnected())
        inFlight_ = 0;                        // what was in flight is the library's to send again
    emit stateChanged(MqttLinkState(state_)); // a copy: a handler may stop the client
    Flush();
}

void MqttClient::OnDelivered(quint64 generation) {
    if (generation == generation_ && inFlight_ > 0)
        --inFlight_;
    Flush();
}

void MqttClient::Flush() {
    while (session_ && IsConnected() && inFlight_ < kMaxInFlight && !queue_.isEmpty()) {
        const Outgoing& next = queue_.first();
        int mid = 0;
        if (!session_->Publish(next.topic, next.payload, next.retain, &mid))
            return; // kept; tried again at the next event
        queue_.removeFirst();
        ++inFlight_;
    }
}
