// A call's JSON on the broker: what is written is read back as it was sent, and a payload
// that is no call is refused with the kind of fault it has.
#include "monitor/broker/callmessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// Lets gtest print a problem as text when a comparison fails. gtest finds it by the enum's
// namespace, so it stands outside the anonymous namespace below.
static void PrintTo(CallMessageProblem problem, std::ostream* os) {
    *os << CallMessageProblemText(problem);
}

namespace {

// The wall clock stays 12:34:56 whatever the offset, so different offsets give different instants.
QDateTime At(int offsetSeconds) {
    return QDateTime(QDate(2026, 12, 18), QTime(12, 34, 56), Qt::OffsetFromUTC, offsetSeconds);
}

// Filled by position: id, time, number, name, to, withheld, source, instance. A field added or
// moved in CallMessage has to be followed here.
CallMessage Sample() {
    return {"5d1f0c9e-7a0b-4c3e-9f51-2b8f6a1d3e47",
            At(9 * 3600),
            "0312345678",
            "山田",
            "0501234567",
            false,
            "sip",
            "kitchen"};
}

// Every field present and well formed.
QJsonObject SampleObject() {
    return QJsonDocument::fromJson(CallMessageJson(Sample())).object();
}

QByteArray Payload(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Insert replaces a value that is already there, so the payload differs from a valid one in this
// field alone.
QJsonObject With(const char* name, const QJsonValue& value) {
    QJsonObject object = SampleObject();
    object.insert(QLatin1String(name), value);
    return object;
}

QJsonObject Without(const char* name) {
    QJsonObject object = SampleObject();
    object.remove(QLatin1String(name));
    return object;
}

// The publisher's offset is part of the time on the wire, and the reader keeps it.
TEST(CallMessage, RoundTripKeepsTheTimeWithItsOffset) {
    // Offsets are in seconds, and both parts of a negative one are negative: -(3 * 3600 + 30 * 60)
    // is -12600, written as -03:30. UTC is written as Z, not as +00:00.
    const struct {
        QDateTime time;
        const char* wire;
    } cases[] = {
        {At(9 * 3600), "2026-12-18T12:34:56+09:00"},
        {QDateTime(QDate(2026, 12, 18), QTime(3, 34, 56), Qt::UTC), "2026-12-18T03:34:56Z"},
        {At(-(3 * 3600 + 30 * 60)), "2026-12-18T12:34:56-03:30"},
    };
    for (const auto& c : cases) {
        CallMessage sent = Sample();
        sent.time = c.time;
        sent.withheld = true;
        const QByteArray json = CallMessageJson(sent);
        EXPECT_EQ(QJsonDocument::fromJson(json).object().value("time").toString(), c.wire);

        CallMessage read;
        ASSERT_EQ(ReadCallMessage(json, &read), CallMessageProblem::None) << json.constData();
        EXPECT_EQ(read, sent);
        // QDateTime's equality looks at the instant alone: 12:34:56+09:00 equals 03:34:56Z. A lost
        // offset would pass the comparison above, so it is checked by itself.
        EXPECT_EQ(read.time.offsetFromUtc(), c.time.offsetFromUtc()) << c.wire;
        EXPECT_EQ(read.time.toString(Qt::ISODate), c.wire);
    }
}

// Only id, time and instance are needed; the rest reads as empty (not withheld).
TEST(CallMessage, MissingTextsReadAsEmpty) {
    const QJsonObject minimal{{"id", "a1"}, {"time", "2026-12-18T12:34:56Z"}, {"instance", "x"}};
    // Starts out filled, so that the empty fields below prove the reader resets what the payload
    // lacks instead of leaving old values.
    CallMessage read = Sample();
    ASSERT_EQ(ReadCallMessage(Payload(minimal), &read), CallMessageProblem::None);
    EXPECT_EQ(read.id, "a1");
    EXPECT_EQ(read.instance, "x");
    EXPECT_TRUE(read.number.isEmpty());
    EXPECT_TRUE(read.name.isEmpty());
    EXPECT_TRUE(read.to.isEmpty());
    EXPECT_TRUE(read.source.isEmpty());
    EXPECT_FALSE(read.withheld);
}

TEST(CallMessage, PayloadsThatAreNoCall) {
    const QByteArray valid = Payload(SampleObject());
    // The blanks bring the payload to exactly kMaxCallMessageBytes and are valid after the JSON,
    // so one more blank in the case below tests the size limit and nothing else.
    const QByteArray atLimit = valid + QByteArray(kMaxCallMessageBytes - valid.size(), ' ');
    // The longest text a field may hold; one more x makes it a fault.
    const QString longest(256, u'x');
    // A required field that is missing or empty counts as WrongTypes, and so does a missing time.
    // BadTime is kept for a time that is a string but no date, or one without an offset, whose
    // instant would depend on the reader's zone.
    const struct {
        const char* what;
        QByteArray payload;
        CallMessageProblem problem;
    } cases[] = {
        {"4096 bytes, blanks included", atLimit, CallMessageProblem::None},
        {"a field of 256 characters", Payload(With("name", longest)), CallMessageProblem::None},
        {"over 4096 bytes", atLimit + ' ', CallMessageProblem::TooLarge},
        {"not JSON", "{\"id\": \"a1\", \"time\":", CallMessageProblem::NotJson},
        {"empty", "", CallMessageProblem::NotJson},
        {"a JSON array", "[" + valid + "]", CallMessageProblem::NotJson},
        {"number not a string", Payload(With("number", 312345678)), CallMessageProblem::WrongTypes},
        {"missing id", Payload(Without("id")), CallMessageProblem::WrongTypes},
        {"empty id", Payload(With("id", "")), CallMessageProblem::WrongTypes},
        {"empty instance", Payload(With("instance", "")), CallMessageProblem::WrongTypes},
        {"missing instance", Payload(Without("instance")), CallMessageProblem::WrongTypes},
        {"missing time", Payload(Without("time")), CallMessageProblem::WrongTypes},
        {"withheld not a bool", Payload(With("withheld", "true")), CallMessageProblem::WrongTypes},
        {"a field over 256 characters", Payload(With("name", longest + 'x')),
         CallMessageProblem::WrongTypes},
        {"time without offset", Payload(With("time", "2026-12-18T12:34:56")),
         CallMessageProblem::BadTime},
        {"time not a date", Payload(With("time", "yesterday")), CallMessageProblem::BadTime},
    };
    for (const auto& c : cases) {
        CallMessage read;
        EXPECT_EQ(ReadCallMessage(c.payload, &read), c.problem) << c.what;
    }
}

} // namespace
