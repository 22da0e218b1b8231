/*
 * Writes a call as compact JSON and reads such JSON back, checking it on the way. ReadCallMessage
 * tests the size, then the syntax, then the fields, then the time, and returns the first problem
 * it meets. The caller's message is assigned only after all of these pass, so a refused payload
 * leaves it unchanged.
 */
#include "monitor/broker/callmessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace {

constexpr qsizetype kMaxFieldChars = 256; // no field of a real call comes near it

// The text of a field that may be missing (then empty); nothing when it is of another type
// or too long.
std::optional<QString> TextField(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    // Only an absent key counts as missing. A JSON null is a value of another type and is refused
    // below.
    if (value.isUndefined())
        return QString();
    // The length is in UTF-16 units: 256 pass, 257 do not.
    if (!value.isString() || value.toString().size() > kMaxFieldChars)
        return std::nullopt;
    return value.toString();
}

} // namespace

QByteArray CallMessageJson(const CallMessage& message) {
    // Qt writes a local time without its offset, and ReadCallMessage refuses such a text. Fixing
    // the offset first turns noon at nine hours ahead of UTC into 12:00:00+09:00.
    const QDateTime time = message.time.toOffsetFromUtc(message.time.offsetFromUtc());
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("id"), message.id},
                             {QStringLiteral("time"), time.toString(Qt::ISODate)},
                             {QStringLiteral("number"), message.number},
                             {QStringLiteral("name"), message.name},
                             {QStringLiteral("to"), message.to},
                             {QStringLiteral("withheld"), message.withheld},
                             {QStringLiteral("source"), message.source},
                             {QStringLiteral("instance"), message.instance},
                         })
        .toJson(QJsonDocument::Compact);
}

const char* CallMessageProblemText(CallMessageProblem problem) {
    switch (problem) {
    case CallMessageProblem::None:
        return "none";
    case CallMessageProblem::TooLarge:
        return "larger than 4 KiB";
    case CallMessageProblem::NotJson:
        return "not a JSON object";
    case CallMessageProblem::WrongTypes:
        return "fields missing, too long or of the wrong type";
    case CallMessageProblem::BadTime:
        return "a time that is not ISO 8601 with an offset";
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn when a
    // new kind has no text.
    return "unknown";
}

CallMessageProblem ReadCallMessage(const QByteArray& payload, CallMessage* message) {
    // Checked before parsing, so that a large payload costs no more than this comparison; exactly
    // 4096 bytes are still read.
    if (payload.size() > kMaxCallMessageBytes)
        return CallMessageProblem::TooLarge;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    // Valid JSON such as an array is refused as well, since the fields are looked up by name.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return CallMessageProblem::NotJson;
    const QJsonObject object = document.object();
    const auto id = TextField(object, "id"), time = TextField(object, "time"),
               number = TextField(object, "number"), name = TextField(object, "name"),
               to = TextField(object, "to"), source = TextField(object, "source"),
               instance = TextField(object, "instance");
    const QJsonValue withheld = object.value(QLatin1String("withheld"));
    // TextField gives an empty text for a missing field, so the isEmpty tests catch an absent id,
    // time or instance as well as an empty one. The other texts may be missing, and a missing
    // withheld reads as false. The tests for no value come first because the later ones
    // dereference.
    if (!id || !time || !number || !name || !to || !source || !instance || id->isEmpty() ||
        time->isEmpty() || instance->isEmpty() || !(withheld.isBool() || withheld.isUndefined()))
        return CallMessageProblem::WrongTypes;
    // An offset (or Z) is part of the format: a time without one would be read in whatever
    // zone the reader is in.
    const QDateTime when = QDateTime::fromString(*time, Qt::ISODateWithMs);
    // A text without an offset parses as local time, which is how it is recognised: 12:00:00 is
    // refused, 12:00:00Z and 12:00:00+09:00 are taken.
    if (!when.isValid() || when.timeSpec() == Qt::LocalTime)
        return CallMessageProblem::BadTime;
    *message = {*id, when, *number, *name, *to, withheld.toBool(), *source, *instance};
    return CallMessageProblem::None;
}
