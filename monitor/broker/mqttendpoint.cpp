/*
 * Puts an endpoint's settings on a mosquitto client: log-in, then last will, then TLS. The steps
 * share one result code, so the first refusal skips the rest and its reason goes to *problem.
 * MqttSession::SetUp runs this before any connection attempt, which is when the library needs the
 * will and TLS.
 */
#include "monitor/broker/mqttendpoint.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>

namespace {

constexpr char kSystemCaFolder[] = "/etc/ssl/certs";

bool SetUpTls(mosquitto* client, const MqttEndpoint& endpoint, QString* problem) {
    int rc = MOSQ_ERR_SUCCESS;
    if (endpoint.caFile.isEmpty()) {
        // The system's authorities: their folder switches TLS on, the option adds the library's
        // defaults.
        rc = mosquitto_tls_set(client, nullptr, kSystemCaFolder, nullptr, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else if (!QFileInfo(endpoint.caFile).isReadable()) {
        *problem = QStringLiteral("the CA file %1 cannot be read").arg(endpoint.caFile);
        // Tested here so that the message names the file; the library's result code alone would
        // not.
        return false;
    } else {
        rc = mosquitto_tls_set(client, QFile::encodeName(endpoint.caFile).constData(), nullptr,
                               nullptr, nullptr, nullptr);
    }
    // The broker's name is checked against its certificate (the library's default, kept so).
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_tls_insecure_set(client, false);
    if (rc != MOSQ_ERR_SUCCESS)
        *problem = MqttErrorText(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

} // namespace

bool ConfigureEndpoint(mosquitto* client, const MqttEndpoint& endpoint, QString* problem) {
    int rc = MOSQ_ERR_SUCCESS;
    // A password without a user is ignored; a user without a password passes null, not an empty
    // string.
    if (!endpoint.user.isEmpty())
        rc = mosquitto_username_pw_set(
            client, endpoint.user.toUtf8().constData(),
            endpoint.password.isEmpty() ? nullptr : endpoint.password.toUtf8().constData());
    // An empty topic means no will. The size is passed along, so the payload may hold zero bytes.
    if (rc == MOSQ_ERR_SUCCESS && !endpoint.willTopic.isEmpty())
        rc = mosquitto_will_set(client, endpoint.willTopic.toUtf8().constData(),
                                int(endpoint.willPayload.size()), endpoint.willPayload.constData(),
                                1, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        *problem = MqttErrorText(rc);
        return false;
    }
    return !endpoint.tls || SetUpTls(client, endpoint, problem);
}

QString MqttErrorText(int rc) {
    // errno lasts only until another call changes it, so ask for the text right after the failure.
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}
