/*
 * Builds the topic names of a site, the JSON of its status and the messages that announce it to
 * Home Assistant. HomeAssistantDiscovery takes the common part of each entity from Entity, adds
 * the topic and template that entity reads, and pairs it with a path from ConfigTopic. The
 * templates depend on key names written elsewhere: state and registered by BrokerStatusJson,
 * number, name and the rest by the call messages. A key renamed there must be renamed here too.
 */
#include "monitor/broker/brokertopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kPrefix = QStringLiteral("homeassistant");

QString NodeId(const BrokerTopics& topics) {
    return QStringLiteral("ringwatch_") + topics.site;
}

// For the site home, the sensor last_caller gets
// homeassistant/sensor/ringwatch_home/last_caller/config. All four parts go into one arg call,
// which replaces them in a single pass, so a percent sign in the site is not taken for a
// placeholder.
QString ConfigTopic(const BrokerTopics& topics, const char* component, const char* object) {
    return QStringLiteral("%1/%2/%3/%4/config")
        .arg(kPrefix, QLatin1String(component), NodeId(topics), QLatin1String(object));
}

// What every entity of the device shares: the device and its availability.
QJsonObject Entity(const BrokerTopics& topics, const QString& version, const char* object,
                   const QString& name) {
    // The identifiers are the same for every entity of a site, which is how Home Assistant groups
    // them under one device; unique_id adds the object name to tell them apart. The availability
    // template yields the state value of the status JSON, so the two payloads must match the words
    // BrokerStatusJson writes.
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("unique_id"), NodeId(topics) + u'_' + QLatin1String(object)},
        // The entity ids follow it, not the Japanese names.
        {QStringLiteral("object_id"), NodeId(topics) + u'_' + QLatin1String(object)},
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("identifiers"), QJsonArray{NodeId(topics)}},
                     {QStringLiteral("name"), QStringLiteral("RingWatch ") + topics.site},
                     {QStringLiteral("manufacturer"), QStringLiteral("BRINDLEAF")},
                     {QStringLiteral("model"), QStringLiteral("RingWatch")},
                     {QStringLiteral("sw_version"), version}}},
        {QStringLiteral("availability_topic"), topics.status},
        {QStringLiteral("availability_template"), QStringLiteral("{{ value_json.state }}")},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
    };
}

QByteArray Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

BrokerTopics::BrokerTopics(const QString& site_)
    : site(site_), call(QStringLiteral("ringwatch/%1/call").arg(site_)),
      lastCall(QStringLiteral("ringwatch/%1/last_call").arg(site_)),
      status(QStringLiteral("ringwatch/%1/status").arg(site_)) {}

QByteArray BrokerStatusJson(const BrokerStatus& status) {
    QJsonObject object{
        {QStringLiteral("state"),
         status.online ? QStringLiteral("online") : QStringLiteral("offline")},
        {QStringLiteral("registered"), status.registered},
    };
    // An empty router or extension is left out rather than sent as an empty string; state and
    // registered are always there.
    if (!status.router.isEmpty())
        object.insert(QStringLiteral("router"), status.router);
    if (!status.extension.isEmpty())
        object.insert(QStringLiteral("extension"), status.extension);
    return Json(object);
}

QList<DiscoveryMessage> HomeAssistantDiscovery(const BrokerTopics& topics, const QString& version) {
    QJsonObject event = Entity(topics, version, "incoming_call", QStringLiteral("着信"));
    event.insert(QStringLiteral("state_topic"), topics.call);
    event.insert(QStringLiteral("event_types"), QJsonArray{QStringLiteral("incoming_call")});
    // The call's own JSON has no event type: the template gives it one and keeps the rest as
    // the event's attributes.
    event.insert(QStringLiteral("value_template"),
                 QStringLiteral("{{ {'event_type': 'incoming_call', 'number': value_json.number, "
                                "'name': value_json.name, 'to': value_json.to, "
                                "'withheld': value_json.withheld, 'time': value_json.time} "
                                "| to_json }}"));
    event.insert(QStringLiteral("icon"), QStringLiteral("mdi:phone-incoming"));

    // Reads the retained topic, so the sensor has a value again as soon as Home Assistant
    // subscribes, without waiting for a call.
    QJsonObject lastCaller = Entity(topics, version, "last_caller", QStringLiteral("最後の着信"));
    lastCaller.insert(QStringLiteral("state_topic"), topics.lastCall);
    // An empty string counts as false in the template: the name is shown if there is one, else the
    // number, and a call with neither shows 非通知.
    lastCaller.insert(QStringLiteral("value_template"),
                      QStringLiteral("{{ value_json.name if value_json.name else "
                                     "(value_json.number if value_json.number else '非通知') }}"));
    // The same message also supplies the attributes, so its other fields can be seen beside the
    // state.
    lastCaller.insert(QStringLiteral("json_attributes_topic"), topics.lastCall);
    lastCaller.insert(QStringLiteral("icon"), QStringLiteral("mdi:phone-log"));

    QJsonObject registered = Entity(topics, version, "registered", QStringLiteral("ルーター接続"));
    registered.insert(QStringLiteral("state_topic"), topics.status);
    // A binary sensor expects ON or OFF by default, while the status carries a JSON true or false.
    registered.insert(QStringLiteral("value_template"),
                      QStringLiteral("{{ 'ON' if value_json.registered else 'OFF' }}"));
    registered.insert(QStringLiteral("device_class"), QStringLiteral("connectivity"));

    return {
        {ConfigTopic(topics, "event", "incoming_call"), Json(event)},
        {ConfigTopic(topics, "sensor", "last_caller"), Json(lastCaller)},
        {ConfigTopic(topics, "binary_sensor", "registered"), Json(registered)},
    };
}

QList<DiscoveryMessage> HomeAssistantRemoval(const BrokerTopics& topics) {
    // Built from the announcement itself so that both cover the same topics. The version appears
    // only in the payloads, which are cleared, so an empty one does here.
    QList<DiscoveryMessage> removal = HomeAssistantDiscovery(topics, QString());
    for (DiscoveryMessage& message : removal)
        message.payload.clear();
    return removal;
}
