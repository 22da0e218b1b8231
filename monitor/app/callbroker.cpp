#include "monitor/app/callbroker.h"

#include "common/clock.h"
#include "common/logging.h"
#include "common/statelines.h"
#include "monitor/app/brokerstate.h"
#include "monitor/app/notices.h"
#include "monitor/store/regstore.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <unistd.h>

using Phase = MqttLinkState::Phase;
using Problem = MqttLinkState::Problem;

CallBroker::CallBroker(Notices& notices, QObject* parent) : CallSource(parent), notices_(notices) {
    connect(&client_, &MqttClient::stateChanged, this, &CallBroker::OnState);
    connect(&client_, &MqttClient::messageArrived, this, &CallBroker::OnMessage);
    connect(&client_, &MqttClient::subscriptionRefused, this, [this](const QString& topic) {
        notices_.Say({.severity = Notice::Severity::Warning,
                      .text = QStringLiteral("MQTT: ブローカーが %1 の受信を許可していません（ACL "
                                             "とユーザーを確認してください）")
                                  .arg(topic),
                      .logLine = QStringLiteral("MQTT: the broker refused the subscription to %1; "
                                                "no calls come from it")
                                     .arg(topic),
                      .category = &lcBroker});
    });
    // The reader is created in Start, once there is a broker to use, hence the check here and in
    // the handlers below.
    connect(&client_, &MqttClient::messageTooLarge, this, [this](const QString&, qsizetype size) {
        if (reader_)
            reader_->TooLarge(size);
    });
    connect(&client_, &MqttClient::arrivalsDropped, this, [this](qint64 count) {
        if (reader_)
            reader_->Flooded(count);
    });
}

// The id must be the same at every start, because the broker finds a listener's persistent session
// by it. A change of host name, user or settings path gives a new id. 16 hex digits of the hash
// follow the prefix, 26 characters in all.
QString CallBroker::ClientId() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QSysInfo::machineUniqueId());
    // Machines cloned from one image may share their id, seldom their name as well.
    hash.addData(QSysInfo::machineHostName().toUtf8());
    hash.addData(QByteArray::number(qint64(::getuid())));
    hash.addData(SettingsFilePath().toUtf8());
    return QStringLiteral("ringwatch-") + QString::fromLatin1(hash.result().toHex().left(16));
}

void CallBroker::Start(const BrokerSettings& settings, const QString& router,
                       const QString& extension, const QString& version) {
    // A device announced under another site, or no longer wanted, is taken back first.
    const bool announced = client_.IsConnected() && settings_.publish && settings_.homeAssistant;
    // This has to run before Stop and before topics_ is replaced: the removal needs the old topics
    // and the old connection.
    if (announced && (!settings.publish || !settings.homeAssistant ||
                      BrokerSite(settings, router, extension) != topics_->site ||
                      settings.broker != settings_.broker))
        PublishAll(HomeAssistantRemoval(*topics_));
    // Stop reads the old settings_ and topics_ for its offline message, so it comes before both
    // are overwritten.
    Stop();
    settings_ = settings;
    version_ = version;
    if (settings.broker.isEmpty() || !(settings.publish || settings.listen)) {
        topics_.reset();
        return;
    }
    const BrokerAddress address = ResolveBrokerAddress(settings);
    address_ = QStringLiteral("%1:%2").arg(address.host).arg(address.port);
    topics_.emplace(BrokerSite(settings, router, extension));
    clientId_ = ClientId();
    // A new reader starts with no remembered message ids and may say each kind of fault once more.
    // It gets the client id to recognise this program's own messages.
    reader_ = std::make_unique<BrokerCallReader>(clientId_);
    reader_->missedAfterMs = options.missedAfterMs;

    MqttEndpoint endpoint{.host = address.host,
                          .port = address.port,
                          .tls = address.tls,
                          .caFile = settings.caFile,
                          .user = settings.user,
                          .password = settings.password,
                          .clientId = clientId_,
                          // A listener's calls wait at the broker while it sleeps.
                          .persistentSession = settings.listen};
    // The will is handed over while connecting, for the broker to publish if the connection breaks
    // without a goodbye. It is fixed from then on, so it carries no registration.
    if (settings.publish) {
        endpoint.willTopic = topics_->status;
        endpoint.willPayload = BrokerStatusJson({.online = false});
    }
    if (settings.listen)
        endpoint.subscriptions = {topics_->call};
    QString problem;
    // A failed start is passed on as a state, so it reaches the user the same way as a failure the
    // client reports.
    if (!client_.Start(endpoint, options.timing, &problem))
        OnState({Phase::Retrying, Problem::Setup, problem, 0});
    qCInfo(lcBroker).noquote() << QStringLiteral("MQTT: site %1, %2 as %3")
                                      .arg(topics_->site,
                                           settings.publish && settings.listen
                                               ? QStringLiteral("publishing and listening")
                                           : settings.publish ? QStringLiteral("publishing")
                                                              : QStringLiteral("listening"),
                                           endpoint.clientId);
}

void CallBroker::Stop() {
    if (!client_.IsStarted())
        return;
    // After a proper goodbye the broker discards the will, so offline has to be published here.
    // The copy leaves status_ as it was for the next connection.
    if (settings_.publish && client_.IsConnected()) {
        BrokerStatus offline = status_;
        offline.online = false;
        client_.Publish(topics_->status, BrokerStatusJson(offline), true);
    }
    client_.Stop(options.stopWaitMs);
}

QString CallBroker::StateText() const {
    return BrokerStateText(said_, address_);
}

void CallBroker::OnState(const MqttLinkState& state) {
    if (state.phase == Phase::Connected && settings_.publish) {
        PublishStatus();
        if (settings_.homeAssistant)
            PublishAll(HomeAssistantDiscovery(*topics_, version_));
    }
    // The attempts after a failure are one state until one of them gets through, and a
    // failure like the last one is not said again.
    const bool attemptAfterFailure =
        state.phase == Phase::Connecting && said_.phase == Phase::Retrying;
    if (attemptAfterFailure || state.SameAs(said_))
        return;
    said_ = state;
    const QString line = BrokerStateLine(state, address_);
    if (state.phase == Phase::Retrying &&
        (state.problem == Problem::Refused || state.problem == Problem::Untrusted ||
         state.problem == Problem::Setup))
        notices_.Say({.severity = Notice::Severity::Warning,
                      .text = QStringLiteral("MQTT: ") + BrokerProblemText(state),
                      .logLine = line,
                      .category = &lcBroker});
    else if (!line.isEmpty())
        SayState(lcBroker, line);
    emit stateTextChanged(StateText());
}

void CallBroker::SetRegistration(const RegistrationState& state) {
    BrokerStatus status{.online = true,
                        .registered = state.phase == SipRegistration::Phase::LoggedIn,
                        .router = state.router,
                        .extension = state.extension};
    // The new status is kept even without a connection; OnState publishes it once there is one.
    if (status.registered == status_.registered && status.router == status_.router &&
        status.extension == status_.extension)
        return;
    status_ = status;
    if (settings_.publish && client_.IsConnected())
        PublishStatus();
}

void CallBroker::PublishStatus() {
    BrokerStatus online = status_;
    online.online = true;
    client_.Publish(topics_->status, BrokerStatusJson(online), true);
}

// Everything sent through here is retained, so the broker also gives it to those who subscribe
// later.
void CallBroker::PublishAll(const QList<DiscoveryMessage>& messages) {
    for (const DiscoveryMessage& message : messages)
        client_.Publish(message.topic, message.payload, true);
}

void CallBroker::CallHandled(const CallEvent& call) {
    // A call from the broker is not sent back to it.
    if (!client_.IsStarted() || !settings_.publish || !call.origin.isEmpty() || call.missed)
        return;
    // Both topics get the same message with the same id. Only lastCall is retained, so a new
    // listener is not handed an old call as a fresh one.
    const QByteArray json = CallMessageJson(BrokerCallMessage(call, clientId_));
    client_.Publish(topics_->call, json, false);
    client_.Publish(topics_->lastCall, json, true);
}

void CallBroker::RemoveDiscovery() {
    if (!client_.IsStarted() || !topics_ || !settings_.publish)
        return;
    // Needs a started client, so it must come before Stop. An empty retained payload makes the
    // broker delete what it kept on that topic.
    PublishAll(HomeAssistantRemoval(*topics_));
    // The last caller's number and name go too.
    PublishAll({{topics_->lastCall, QByteArray()}});
}

void CallBroker::OnMessage(const QString& topic, const QByteArray& payload, bool retained) {
    // A call kept on the topic by the broker (retained by someone) is no call of now.
    if (!reader_ || !settings_.listen || topic != topics_->call || retained)
        return;
    if (std::optional<CallEvent> call = reader_->Read(payload, WallNow().toUTC()))
        emit callArrived(*call);
}
