#pragma once

#include "monitor/broker/mqttendpoint.h"
#include "monitor/broker/mqttlinkstate.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct mosquitto;
struct mosquitto_message;

// How long the attempts wait: the pause after a failure doubles up to the longest.
struct MqttTiming {
    int firstRetryMs = 1000;
    int maxRetryMs = 60000;
    int connectTimeoutMs = 10000;
};

// What the session's thread reports; called on that thread.
struct MqttSessionEvents {
    std::function<void(const MqttLinkState&)> state;
    std::function<void(const QString& topic, QByteArray payload, bool retained)> message;
    std::function<void(const QString& topic, qsizetype size)> oversized;
    std::function<void(int mid)> delivered;
    std::function<void(const QString& topic)> refused; // a subscription the broker turned down
};

// One libmosquitto client driven by a thread of its own: it connects (the name lookup and the
// TLS handshake never on the caller's thread), keeps the connection, and after a failure tries
// again with growing pauses until Stop. Publish may be called from any thread: the library
// queues the message and wakes this thread. Made by Make: a thread that cannot end in time (a
// name lookup that hangs) keeps its session alive until it does.
class MqttSession : public std::enable_shared_from_this<MqttSession> {
public:
    static std::shared_ptr<MqttSession> Make(MqttEndpoint endpoint, MqttTiming timing,
                                             qsizetype maxPayload, MqttSessionEvents events);
    // Stops (as Stop with a short wait) if that did not happen.
    ~MqttSession();
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    // False (and why) when the client cannot be set up.
    bool Start(QString* problem);
    // QoS 1; false when the library would not take it. The message id goes to *mid.
    bool Publish(const QString& topic, const QByteArray& payload, bool retain, int* mid);
    // What was handed over goes out and is acknowledged first (a second at the most), then the
    // broker is told goodbye; waits for the thread at most waitMs. True when it ended in time
    // (else it is left to end on its own).
    bool Stop(int waitMs);

private:
    MqttSession(MqttEndpoint endpoint, MqttTiming timing, qsizetype maxPayload,
                MqttSessionEvents events);

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    bool SetUp(QString* problem);
    void Run();
    // One connection, from the attempt to its end.
    void Connect();
    void SayGoodbye();
    // A socket error before the broker answered, said as such.
    bool RefusedBeforeConnected();
    void Failed(MqttLinkState::Problem problem, const QString& detail);
    // A failure the library reported, with what it logged about it.
    void FailedBy(int rc);
    void Report(MqttLinkState::Phase phase, int nextTryMs = 0);
    // Waits for the pause, or less when stopped; false when stopped.
    bool Pause(int ms);

    const MqttEndpoint endpoint_;
    const MqttTiming timing_;
    const qsizetype maxPayload_;
    const MqttSessionEvents events_;
    mosquitto* client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> outstanding_{0}; // handed over, not yet acknowledged
    std::mutex libraryMutex_;         // a publish and a connection attempt, one at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ended_ = false; // the thread has left Run
    // The thread's own: why the last attempt failed, in the library's words.
    MqttLinkState::Problem problem_ = MqttLinkState::Problem::None;
    QString detail_;
    QString lastError_; // the library's last error line (a TLS failure says more there)
    QHash<int, QString> subscribing_; // the thread's own: topics by their request's id
};
