#include "monitor/broker/mqttsession.h"

#include <chrono>
#include <cstring>
#include <mosquitto.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;
using Problem = MqttLinkState::Problem;
using Phase = MqttLinkState::Phase;

constexpr int kLoopWaitMs = 100; // how long one turn of the loop waits for traffic
constexpr int kGoodbyeMs = 1000; // at the end: for the acknowledgements, then for the goodbye

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

} // namespace

std::shared_ptr<MqttSession> MqttSession::Make(MqttEndpoint endpoint, MqttTiming timing,
                                               qsizetype maxPayload, MqttSessionEvents events) {
    return std::shared_ptr<MqttSession>(
        new MqttSession(std::move(endpoint), timing, maxPayload, std::move(events)));
}

MqttSession::MqttSession(MqttEndpoint endpoint, MqttTiming timing, qsizetype maxPayload,
                         MqttSessionEvents events)
    : endpoint_(std::move(endpoint)), timing_(timing), maxPayload_(maxPayload),
      events_(std::move(events)) {}

MqttSession::~MqttSession() {
    if (thread_.joinable()) {
        // The last owner may be the thread itself, after a Stop that did not wait for it.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            Stop(1000);
    }
    if (client_)
        mosquitto_destroy(client_);
}

bool MqttSession::SetUp(QString* problem) {
    InitLibrary();
    client_ =
        mosquitto_new(Utf8(endpoint_.clientId).constData(), !endpoint_.persistentSession, this);
    if (!client_) {
        *problem = QStringLiteral("the MQTT client cannot be made");
        return false;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Calls are small and should not wait for the one before to be acknowledged.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_callback_set(client_, &MqttSession::OnConnect);
    mosquitto_publish_callback_set(client_, &MqttSession::OnPublish);
    mosquitto_message_callback_set(client_, &MqttSession::OnMessage);
    mosquitto_subscribe_callback_set(client_, &MqttSession::OnSubscribe);
    mosquitto_log_callback_set(client_, &MqttSession::OnLog);
    return ConfigureEndpoint(client_, endpoint_, problem);
}

bool MqttSession::Start(QString* problem) {
    if (!SetUp(problem))
        return false;
    thread_ = std::thread([self = shared_from_this()] { self->Run(); });
    return true;
}

bool MqttSession::Publish(const QString& topic, const QByteArray& payload, bool retain, int* mid) {
    // Never beside a connection attempt, which makes the library's wake-up pipe anew.
    std::lock_guard lock(libraryMutex_);
    const int rc = mosquitto_publish(client_, mid, Utf8(topic).constData(), int(payload.size()),
                                     payload.constData(), 1, retain);
    // Without a connection a QoS 1 message is kept all the same and sent once one is made.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN)
        return false;
    ++outstanding_;
    return true;
}

bool MqttSession::Stop(int waitMs) {
    if (!thread_.joinable())
        return true;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The thread says goodbye itself, once what was handed over is acknowledged.
    std::unique_lock lock(mutex_);
    const bool ended =
        wake_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return ended_; });
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach(); // it holds its session and ends with it
    return ended;
}

void MqttSession::Run() {
    Report(Phase::Connecting);
    int pauseMs = timing_.firstRetryMs;
    while (!stop_) {
        Connect();
        const bool cameUp = problem_ == Problem::Lost;
        if (stop_)
            break;
        if (cameUp)
            pauseMs = timing_.firstRetryMs; // a connection that held starts the pauses anew
        Report(Phase::Retrying, pauseMs);
        if (!Pause(pauseMs))
            break;
        pauseMs = std::min(pauseMs * 2, timing_.maxRetryMs);
        Report(Phase::Connecting);
    }
    problem_ = Problem::None;
    detail_.clear();
    Report(Phase::Off);
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    wake_.notify_all();
}

void MqttSession::Connect() {
    problem_ = Problem::None;
    detail_.clear();
    {
        std::lock_guard lock(mutex_);
        lastError_.clear();
    }
    int rc = MOSQ_ERR_SUCCESS;
    {
        std::lock_guard lock(libraryMutex_);
        rc = mosquitto_connect_async(client_, Utf8(endpoint_.host).constData(), endpoint_.port,
                                     endpoint_.keepAliveSeconds);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        // On loopback the TLS handshake may begin, and fail, inside the call itself.
        if (rc == MOSQ_ERR_EAI)
            Failed(Problem::Unreachable,
                   QStringLiteral("the host %1 is not found").arg(endpoint_.host));
        else
            FailedBy(rc);
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timing_.connectTimeoutMs);
    while (!stop_) {
        rc = mosquitto_loop(client_, kLoopWaitMs, 1);
        if (problem_ != Problem::None)
            break; // refused in the connection's answer
        if (rc != MOSQ_ERR_SUCCESS) {
            FailedBy(rc);
            break;
        }
        if (!connected_ && RefusedBeforeConnected())
            break;
        if (!connected_ && Clock::now() > deadline) {
            Failed(Problem::TimedOut,
                   QStringLiteral("no answer within %1 ms").arg(timing_.connectTimeoutMs));
            break;
        }
    }
    if (stop_ && connected_)
        SayGoodbye();
    connected_ = false;
}

void MqttSession::SayGoodbye() {
    // What was handed over is acknowledged first: a goodbye right behind it would close the
    // connection before the broker has read it all. A turn may end at once (each publish
    // wakes the loop), so the wait is measured in time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kGoodbyeMs);
    while (outstanding_ > 0 && Clock::now() < deadline)
        if (mosquitto_loop(client_, kLoopWaitMs, 1) != MOSQ_ERR_SUCCESS)
            return;
    // A goodbye: the broker keeps the last will to itself.
    mosquitto_disconnect(client_);
    while (mosquitto_socket(client_) >= 0 &&
           Clock::now() < deadline + std::chrono::milliseconds(kGoodbyeMs))
        if (mosquitto_loop(client_, kLoopWaitMs, 1) != MOSQ_ERR_SUCCESS)
            return;
}

bool MqttSession::RefusedBeforeConnected() {
    // A connection refused on the way (nothing listens there) hangs the socket up; the library
    // may only see it at the time-out when TLS was to start on it.
    const int socket = mosquitto_socket(client_);
    pollfd state{socket, POLLOUT, 0};
    if (socket < 0 || ::poll(&state, 1, 0) != 1 || !(state.revents & (POLLHUP | POLLERR)))
        return false;
    int error = 0;
    socklen_t size = sizeof(error);
    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
    Failed(Problem::Unreachable,
           QString::fromLocal8Bit(std::strerror(error ? error : ECONNREFUSED)));
    return true;
}

void MqttSession::FailedBy(int rc) {
    QString said;
    {
        std::lock_guard lock(mutex_);
        said = lastError_;
    }
    if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE ||
        said.contains(QLatin1String("certificate")))
        Failed(Problem::Untrusted, said.isEmpty() ? MqttErrorText(rc) : said);
    else
        Failed(connected_ ? Problem::Lost : Problem::Unreachable, MqttErrorText(rc));
}

void MqttSession::Failed(Problem problem, const QString& detail) {
    problem_ = problem;
    detail_ = detail;
}

void MqttSession::Report(Phase phase, int nextTryMs) {
    if (events_.state)
        events_.state({phase, problem_, detail_, nextTryMs});
}

bool MqttSession::Pause(int ms) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void MqttSession::OnConnect(mosquitto* client, void* self, int rc) {
    auto* session = static_cast<MqttSession*>(self);
    if (rc != 0) {
        session->Failed(Problem::Refused, QString::fromUtf8(mosquitto_connack_string(rc)));
        return;
    }
    session->connected_ = true;
    for (const QString& topic : session->endpoint_.subscriptions) {
        int mid = 0;
        if (mosquitto_subscribe(client, &mid, Utf8(topic).constData(), 1) == MOSQ_ERR_SUCCESS)
            session->subscribing_[mid] = topic;
    }
    session->Report(Phase::Connected);
}

void MqttSession::OnPublish(mosquitto*, void* self, int mid) {
    auto* session = static_cast<MqttSession*>(self);
    if (session->outstanding_ > 0)
        --session->outstanding_;
    if (session->events_.delivered)
        session->events_.delivered(mid);
}

void MqttSession::OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted) {
    auto* session = static_cast<MqttSession*>(self);
    const QString topic = session->subscribing_.take(mid);
    // One topic a request; 0x80 is the broker's no.
    if (count == 1 && granted[0] == 0x80 && session->events_.refused)
        session->events_.refused(topic);
}

void MqttSession::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* session = static_cast<MqttSession*>(self);
    const QString topic = QString::fromUtf8(message->topic);
    if (message->payloadlen > session->maxPayload_) {
        if (session->events_.oversized)
            session->events_.oversized(topic, message->payloadlen);
        return;
    }
    if (session->events_.message)
        session->events_.message(
            topic, QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
            message->retain);
}

void MqttSession::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR)
        return;
    auto* session = static_cast<MqttSession*>(self);
    std::lock_guard lock(session->mutex_);
    session->lastError_ = QString::fromUtf8(text);
}
