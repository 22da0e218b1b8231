#pragma once

#include "monitor/broker/mqttlinkstate.h"

#include <QString>

// The broker's state as the user reads it, in the tooltip and the status bar: "MQTT 接続中
// <address>", "MQTT 接続しています <address>", "MQTT 未接続 — 再試行中"; empty when off.
QString BrokerStateText(const MqttLinkState& state, const QString& address);

// Why a connection failed, in the user's words.
QString BrokerProblemText(const MqttLinkState& state);

// The standard error line of a state; empty for a state not said there.
QString BrokerStateLine(const MqttLinkState& state, const QString& address);
