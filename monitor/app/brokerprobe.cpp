/*
 * Makes a single trial connection and reports how it went through finished. Run gives the MQTT
 * client the resolved address, the client's state changes come back to OnState, and the first
 * Connected or Retrying stops the client and ends the trial. A Start that fails is reported from
 * Run itself, before it returns.
 */
#include "monitor/app/brokerprobe.h"

#include "monitor/app/brokerstate.h"
#include "monitor/app/callbroker.h"
#include "monitor/broker/callmessage.h"

BrokerProbe::BrokerProbe(QObject* parent) : QObject(parent), client_(kMaxCallMessageBytes) {
    connect(&client_, &MqttClient::stateChanged, this, &BrokerProbe::OnState);
}

void BrokerProbe::Run(const BrokerSettings& settings) {
    const BrokerAddress address = ResolveBrokerAddress(settings);
    address_ = QStringLiteral("%1:%2").arg(address.host).arg(address.port);
    QString problem;
    // The suffix keeps the trial apart from the running connection: a broker closes an existing
    // connection when another logs in under the same client id.
    if (!client_.Start({.host = address.host,
                        .port = address.port,
                        .tls = address.tls,
                        .caFile = settings.caFile,
                        .user = settings.user,
                        .password = settings.password,
                        .clientId = CallBroker::ClientId() + QStringLiteral("-test")},
                       timing, &problem))
        emit finished(false, BrokerProblemText({MqttLinkState::Phase::Retrying,
                                                MqttLinkState::Problem::Setup, problem}));
}

void BrokerProbe::OnState(MqttLinkState state) { // a copy: Stop resets the client's own
    if (state.phase == MqttLinkState::Phase::Connected) {
        client_.Stop();
        emit finished(true, QStringLiteral("接続できました（%1）").arg(address_));
    } else if (state.phase == MqttLinkState::Phase::Retrying) {
        client_.Stop();
        emit finished(false, BrokerProblemText(state));
    }
}
