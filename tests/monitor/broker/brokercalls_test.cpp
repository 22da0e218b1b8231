// Calls from the broker read as outside input, and the message a handled call becomes.
#include "monitor/app/brokercalls.h"
#include "monitor/calls/incomingcall.h"
#include "testkit/messagelog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// 03:00 UTC is 12:00 at +09:00. The tests hand this moment to Read, so a call's age does not
// depend on the clock of the machine.
const QDateTime kNow(QDate(2026, 12, 18), QTime(3, 0, 0), Qt::UTC);

// The time is the same instant as kNow, written with offset +09:00, so the call has age 0 and is
// not missed unless a test moves it.
CallMessage Message(const QString& id, const QString& number = "0312345678") {
    return {id,       kNow.toOffsetFromUtc(9 * 3600), number, "山田", "0501234567", false, "sip",
            "kitchen"};
}

QByteArray Json(const CallMessage& message) {
    return CallMessageJson(message);
}

// The message with a time as a publisher might send it (the program's own always has an offset).
QByteArray WithTime(const CallMessage& message, const char* time) {
    // Just the time is replaced in an otherwise valid message, so a refusal can come from nothing
    // else.
    QJsonObject object = QJsonDocument::fromJson(Json(message)).object();
    object.insert("time", time);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(BrokerCallReader, AnotherRingWatchsCallOnce) {
    // The name given to the reader is its own instance: a message with the same instance is an
    // echo of what this program published and is dropped.
    BrokerCallReader reader("desk");
    CallMessage own = Message("id-1");
    own.instance = "desk";
    EXPECT_EQ(reader.Read(Json(own), kNow), std::nullopt) << "its own message";

    const std::optional<CallEvent> call = reader.Read(Json(Message("id-2")), kNow);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->source, "mqtt");
    EXPECT_EQ(call->origin, "kitchen");
    EXPECT_EQ(call->getNo, "0312345678");
    EXPECT_EQ(call->myNo, "0501234567");
    EXPECT_FALSE(call->missed);
    // Message() sends the name 山田, yet the event comes out without it.
    EXPECT_TRUE(call->name.isEmpty()) << "named from this screen's own book";

    EXPECT_EQ(reader.Read(Json(Message("id-2")), kNow), std::nullopt) << "delivered twice";
    // Another number does not make it another call: the reader remembers ids alone, so id-2 stays
    // refused whatever else the message holds.
    EXPECT_EQ(reader.Read(Json(Message("id-2", "0399999999")), kNow), std::nullopt)
        << "the id is the call";
    EXPECT_TRUE(reader.Read(Json(Message("id-3")), kNow)) << "a new id is a new call";
}

TEST(BrokerCallReader, WithheldIsAnonymous) {
    BrokerCallReader reader("desk");
    CallMessage message = Message("id-1", "");
    // The flag turns the empty number into kWithheldNumber, the value the rest of the program
    // compares with.
    message.withheld = true;
    const std::optional<CallEvent> call = reader.Read(Json(message), kNow);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->getNo, kWithheldNumber);
}

TEST(BrokerCallReader, NumbersAreCleanedOrTheMessageDropped) {
    // Control characters and line separators are taken out and the rest is kept: 03, bell, 1234,
    // escape, 5678 and a line end read as 0312345678. A leading '-' or letters in either number
    // drop the whole message, while an empty own number is allowed. The literals are split because
    // a hex escape would swallow the digits after it.
    const struct {
        QString number, to;
        std::optional<std::pair<QString, QString>> read; // nothing: dropped
    } cases[] = {
        {"0312345678", "", std::pair<QString, QString>("0312345678", "")},
        {"+81312345678", "3", std::pair<QString, QString>("+81312345678", "3")},
        {"03\x07"
         "1234\x1b"
         "5678\r\n",
         "0501234567", std::pair<QString, QString>("0312345678", "0501234567")},
        {QString::fromUtf16(u"0312\u2028345678"), QString::fromUtf16(u"05\u20290"),
         std::pair<QString, QString>("0312345678", "050")},
        {"-rf", "0501234567", std::nullopt},
        {"abc", "0501234567", std::nullopt},
        {"0312345678", "--help", std::nullopt},
    };
    int id = 0;
    for (const auto& c : cases) {
        // A new reader for each case, so that no remembered id of an earlier case decides the
        // result.
        BrokerCallReader reader("desk");
        CallMessage message = Message(QString::number(++id), c.number);
        message.to = c.to;
        const std::optional<CallEvent> call = reader.Read(Json(message), kNow);
        if (!c.read) {
            EXPECT_EQ(call, std::nullopt) << c.number.toStdString();
            continue;
        }
        ASSERT_TRUE(call) << c.number.toStdString();
        EXPECT_EQ(call->getNo, c.read->first);
        EXPECT_EQ(call->myNo, c.read->second);
    }
}

// A call the broker kept while this screen was away is missed, at the time it rang there.
TEST(BrokerCallReader, OldCallIsMissedWithItsOwnTime) {
    // An age of exactly 60 seconds is still a live call and 120 is missed, so the limit lies from
    // 60 up to below 120. The negative age is a sender whose clock runs 30 seconds ahead; its call
    // is not missed.
    const struct {
        int ageSeconds;
        bool missed;
    } cases[] = {{10, false}, {60, false}, {120, true}, {3600, true}, {-30, false}};
    int id = 0;
    for (const auto& c : cases) {
        BrokerCallReader reader("desk");
        CallMessage message = Message(QString::number(++id));
        message.time = kNow.addSecs(-c.ageSeconds).toOffsetFromUtc(9 * 3600);
        const std::optional<CallEvent> call = reader.Read(Json(message), kNow);
        ASSERT_TRUE(call) << c.ageSeconds;
        EXPECT_EQ(call->missed, c.missed) << c.ageSeconds;
        // Missed or not, it carries the time it rang, for the log and for telling one call
        // that came late by one road from the same call by another.
        EXPECT_EQ(call->time, message.time) << c.ageSeconds;
        // Comparing two QDateTime values compares instants, so the check above passes in any zone;
        // the conversion to local time needs this check of its own.
        EXPECT_EQ(call->time.timeSpec(), Qt::LocalTime) << "shown in this screen's zone";
    }
}

// A flood of faulty messages is one line a kind on standard error, not one a message.
TEST(BrokerCallReader, EachFaultSaidOnce) {
    BrokerCallReader reader("desk");
    MessageLog log;
    // Trailing blanks keep the JSON valid, so size is the sole reason to refuse it.
    const QByteArray tooLarge = Json(Message("big")) + QByteArray(kMaxCallMessageBytes, ' ');
    for (int i = 0; i < 1000; ++i) {
        // Each round uses new ids, and the prefixes t, n and c keep the kinds apart. Otherwise the
        // reader could drop a message as a repeat before it reached the fault under test.
        const QString id = QString::number(i);
        ASSERT_EQ(reader.Read(tooLarge, kNow), std::nullopt);
        ASSERT_EQ(reader.Read("{\"id\":", kNow), std::nullopt);
        // Valid JSON, but the id is a number where a string is required.
        ASSERT_EQ(reader.Read("{\"id\":" + id.toUtf8() + "}", kNow), std::nullopt);
        ASSERT_EQ(reader.Read(WithTime(Message("t" + id), "2026-12-18T12:00:00"), kNow),
                  std::nullopt);
        ASSERT_EQ(reader.Read(Json(Message("n" + id, "abc")), kNow), std::nullopt);
        // The one faulty kind that is still accepted: the bell is removed and the call goes on,
        // with the removal reported once.
        ASSERT_TRUE(reader.Read(Json(Message("c" + id, "03\x07" + id)), kNow));
    }
    for (const char* kind : {"larger than 4 KiB", "not a JSON object", "of the wrong type",
                             "not ISO 8601", "not a telephone number", "were removed from a number"})
        EXPECT_EQ(log.matching(kind).size(), 1) << kind;
    // Six kinds in 1000 rounds leave six lines; the total also rules out a line that matches none
    // of the kinds above.
    EXPECT_EQ(log.messages().size(), 6) << log.messages().join('\n').toStdString();
}

TEST(BrokerCallReader, SizeAndFloodSaidOnce) {
    BrokerCallReader reader("desk");
    MessageLog log;
    for (int i = 0; i < 1000; ++i) {
        // The figures change with every round, to show that a new figure does not count as a new
        // message. The line that is kept quotes the first one: 5000 bytes, 10 dropped.
        reader.TooLarge(5000 + i);
        reader.Flooded(10 + i);
    }
    ASSERT_EQ(log.messages().size(), 2) << log.messages().join('\n').toStdString();
    EXPECT_EQ(log.matching("(5000 bytes)").size(), 1);
    EXPECT_EQ(log.matching("10 dropped").size(), 1);
}

// What a handled call tells the broker: a withheld number is empty and flagged, and every
// message has an id of its own.
TEST(BrokerCallMessageOf, HandledCall) {
    CallEvent call;
    call.source = "sip";
    call.getNo = kWithheldNumber;
    call.myNo = "0501234567";
    call.time = QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::OffsetFromUTC, 9 * 3600);
    // The id is made anew by each call of BrokerCallMessage, not derived from the event. Readers
    // tell calls apart by id, so composing twice for one call would make it two calls for them.
    const CallMessage first = BrokerCallMessage(call, "desk");
    const CallMessage second = BrokerCallMessage(call, "desk");
    EXPECT_EQ(first.number, "");
    EXPECT_TRUE(first.withheld);
    EXPECT_EQ(first.to, "0501234567");
    EXPECT_EQ(first.source, "sip");
    EXPECT_EQ(first.instance, "desk");
    // The time is passed on as the same instant, not replaced by the time of composing.
    EXPECT_EQ(first.time, call.time);
    EXPECT_FALSE(QUuid::fromString(first.id).isNull()) << first.id.toStdString();
    EXPECT_FALSE(QUuid::fromString(second.id).isNull()) << second.id.toStdString();
    EXPECT_NE(first.id, second.id);

    // The same event with a real number: the withheld flag follows from getNo alone, and the name
    // is sent along.
    call.getNo = "0312345678";
    call.name = "山田";
    const CallMessage named = BrokerCallMessage(call, "desk");
    EXPECT_EQ(named.number, "0312345678");
    EXPECT_EQ(named.name, "山田");
    EXPECT_FALSE(named.withheld);
}

// Another RingWatch reads the message as the call it was.
TEST(BrokerCallMessageOf, ReadBackByAnotherRingWatch) {
    CallEvent call;
    call.source = "sip";
    call.getNo = kWithheldNumber;
    call.myNo = "0501234567";
    call.time = kNow;
    // The reader must not be called desk like the sender, or it would drop the message as its own.
    BrokerCallReader reader("kitchen");
    const std::optional<CallEvent> read =
        reader.Read(CallMessageJson(BrokerCallMessage(call, "desk")), kNow.addSecs(1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getNo, kWithheldNumber);
    EXPECT_EQ(read->myNo, "0501234567");
    EXPECT_EQ(read->origin, "desk");
}

} // namespace
