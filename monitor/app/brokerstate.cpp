/*
 * Turns a connection state into text, without keeping anything between calls. The same state
 * yields a short Japanese line for the screen, a Japanese sentence on what went wrong, and an
 * English line for the log. An empty result means there is nothing to say, and CallBroker skips
 * the log line on it.
 */
#include "monitor/app/brokerstate.h"

using Phase = MqttLinkState::Phase;
using Problem = MqttLinkState::Problem;

QString BrokerStateText(const MqttLinkState& state, const QString& address) {
    switch (state.phase) {
    case Phase::Off:
        return QString();
    case Phase::Connecting:
        return QStringLiteral("MQTT 接続しています %1").arg(address);
    case Phase::Connected:
        return QStringLiteral("MQTT 接続中 %1").arg(address);
    case Phase::Retrying:
        // A setup problem lies in the settings, so the user is sent there instead of being told to
        // wait for a retry.
        return state.problem == Problem::Setup
                   ? QStringLiteral("MQTT 未接続 — 設定を確認してください")
                   : QStringLiteral("MQTT 未接続 — 再試行中");
    }
    return QString();
}

QString BrokerProblemText(const MqttLinkState& state) {
    switch (state.problem) {
    case Problem::None:
        return QString();
    case Problem::Unreachable:
        return QStringLiteral("ブローカーに接続できません（%1）").arg(state.detail);
    case Problem::Refused:
        return QStringLiteral(
                   "ブローカーが接続を拒否しました。ユーザーとパスワードを確認してください"
                   "（%1）")
            .arg(state.detail);
    case Problem::Untrusted:
        return QStringLiteral("ブローカーの証明書を信頼できません。CA ファイルとアドレスを確認して"
                              "ください（%1）")
            .arg(state.detail);
    case Problem::TimedOut:
        return QStringLiteral("ブローカーから応答がありません");
    case Problem::Lost:
        return QStringLiteral("ブローカーとの接続が切れました");
    case Problem::Setup:
        return QStringLiteral("ブローカーに接続する準備ができません（%1）").arg(state.detail);
    }
    return QString();
}

QString BrokerStateLine(const MqttLinkState& state, const QString& address) {
    // Indexed by the number of the Problem, so the texts must stand in the order of that enum, and
    // a new problem needs its text here too.
    static const char* const kProblems[] = {
        "",          "unreachable",     "refused the log-in", "certificate not trusted",
        "no answer", "connection lost", "cannot be set up"};
    switch (state.phase) {
    case Phase::Connecting:
        return QStringLiteral("MQTT: connecting to %1").arg(address);
    case Phase::Connected:
        return QStringLiteral("MQTT: connected to %1").arg(address);
    case Phase::Retrying:
        // All four values go in with one arg call, so a "%1" inside the detail is not taken for a
        // placeholder. Whole seconds are cut, not rounded: 999 gives "999 ms", 1500 gives "1 s".
        return QStringLiteral("MQTT: not connected to %1 (%2: %3); trying again in %4, then at "
                              "growing pauses")
            .arg(address, QLatin1String(kProblems[int(state.problem)]), state.detail,
                 state.nextTryMs < 1000 ? QStringLiteral("%1 ms").arg(state.nextTryMs)
                                        : QStringLiteral("%1 s").arg(state.nextTryMs / 1000));
    case Phase::Off:
        return QString();
    }
    return QString();
}
