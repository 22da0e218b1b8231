#pragma once

#include "monitor/broker/mqttclient.h"
#include "monitor/store/brokersettings.h"

#include <QObject>
#include <QString>

// 接続テスト: one connection to the broker with the settings as typed (stored or not), under
// a name of its own beside the running connection; told once it came up or failed.
class BrokerProbe : public QObject {
    Q_OBJECT
public:
    explicit BrokerProbe(QObject* parent = nullptr);

    MqttTiming timing{.firstRetryMs = 60000, .maxRetryMs = 60000, .connectTimeoutMs = 10000};

    void Run(const BrokerSettings& settings);
    bool IsRunning() const { return client_.IsStarted(); }

signals:
    // ok: connected and logged in; text: what the user is told.
    void finished(bool ok, const QString& text);

private:
    void OnState(MqttLinkState state);

    MqttClient client_;
    QString address_;
};
