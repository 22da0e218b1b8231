#include "monitor/sip/recentoffers.h"
#include "testkit/sipmessages.h"

#include <gtest/gtest.h>

namespace {

class Offers : public ::testing::Test {
protected:
    RecentOffers Make() {
        return RecentOffers(memory, {[this] { return now; }, [this] { return now + wallStep; }});
    }
    QString KeyOf(const QString& text) { return RecentOffers::Key(ParseSipMessage(text), text); }

    InMemoryOfferMemory memory;
    qint64 now = 1'800'000'000'000;
    qint64 wallStep = 0; // the wall clock's distance from the monotonic one
};

// Ages are counted on the monotonic clock, wherever it starts (just below the wraps of 32-bit
// counts) and however the wall clock is stepped meanwhile: a repetition 30 s later is seen, an
// offer 65 s old is forgotten. Across a restart the stored wall times count, and one ahead of a
// wall clock set back counts as now (a clock set forward past a minute in between forgets them:
// at worst a call is made twice).
TEST_F(Offers, AgesHoldAcrossWrapsAndClockSteps) {
    for (const qint64 start : {qint64(1) << 31, qint64(1) << 32, qint64(0)})
        for (const qint64 step : {qint64(0), qint64(-3'600'000), qint64(3'600'000)}) {
            SCOPED_TRACE("monotonic " + std::to_string(start) + ", wall stepped " +
                         std::to_string(step));
            memory.Save(QString());
            now = start - 1000;
            wallStep = 1'800'000'000'000 - now;
            RecentOffers offers = Make();
            EXPECT_FALSE(offers.SeenBefore("x 1"));
            offers.Persist();
            now += 30'000; // across the wrap
            wallStep += step;
            EXPECT_TRUE(offers.SeenBefore("x 1")) << "the router's repetition";
            if (step <= 0) { // across a restart the wall clock is all there is
                EXPECT_TRUE(Make().SeenBefore("x 1")) << "after a restart";
            }
            now += 35'000;
            EXPECT_FALSE(offers.SeenBefore("x 1")) << "65 s later: a new call";
        }
}

// Two calls ringing at once, their repetitions interleaved: one event each.
TEST_F(Offers, InterleavedRepetitionsAreSeen) {
    RecentOffers offers = Make();
    const QString a = KeyOf(sample::RouterInvite(sample::kCaller, sample::kCalled, "call-a"));
    const QString b =
        KeyOf(sample::RouterInvite("\"0399999999\" <sip:x@h>", sample::kCalled, "call-b"));
    EXPECT_NE(a, b);
    EXPECT_FALSE(offers.SeenBefore(a));
    EXPECT_FALSE(offers.SeenBefore(b));
    for (int i = 0; i < 8; ++i) {
        now += 4000;
        EXPECT_TRUE(offers.SeenBefore(a));
        EXPECT_TRUE(offers.SeenBefore(b));
    }
}

// Kept 64 s from the first sight, then forgotten.
TEST_F(Offers, SixtyFourSeconds) {
    RecentOffers offers = Make();
    EXPECT_FALSE(offers.SeenBefore("x 1"));
    now += RecentOffers::kKeepMs;
    EXPECT_TRUE(offers.SeenBefore("x 1"));
    now += 1;
    EXPECT_FALSE(offers.SeenBefore("x 1")) << "a new call with the same key, long after";
}

// Kept across a restart; a value left by an earlier release (the whole last offer) is read
// as that offer.
TEST_F(Offers, SurviveARestart) {
    {
        RecentOffers first = Make();
        EXPECT_FALSE(first.SeenBefore("x 1"));
        first.Persist();                       // "x 1" handled
        EXPECT_FALSE(first.SeenBefore("x 2")); // killed before it was handled
    }
    now += 10'000;
    {
        RecentOffers second = Make();
        EXPECT_TRUE(second.SeenBefore("x 1"));
    }
    RecentOffers third = Make();
    EXPECT_TRUE(third.SeenBefore("x 1"));
    EXPECT_FALSE(third.SeenBefore("x 2")) << "not saved before it was handled";

    const QString old = sample::RouterInvite(sample::kCaller, sample::kCalled, "old");
    memory.Save(old);
    RecentOffers upgraded = Make();
    EXPECT_TRUE(upgraded.SeenBefore(KeyOf(old)));
}

// A flood of offers keeps the memory bounded, and the stored part smaller still: the newest.
TEST_F(Offers, Bounded) {
    RecentOffers offers = Make();
    const int flood = RecentOffers::kMaxOffers + 100;
    for (int i = 0; i < flood; ++i)
        offers.SeenBefore(QString("flood %1").arg(i));
    offers.Persist();
    const QStringList stored = memory.Load().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(stored.size(), RecentOffers::kMaxStored);
    EXPECT_TRUE(stored.last().endsWith(QString("\tflood %1").arg(flood - 1)));
    EXPECT_TRUE(
        stored.first().endsWith(QString("\tflood %1").arg(flood - RecentOffers::kMaxStored)));
    EXPECT_TRUE(offers.SeenBefore(QString("flood %1").arg(flood - 1)));
    EXPECT_FALSE(offers.SeenBefore("flood 0")) << "the oldest went to keep it bounded";
    EXPECT_TRUE(Make().SeenBefore(QString("flood %1").arg(flood - 1))) << "after a restart";
}

// A thousand calls ringing at once, each repeated by the router within its 32 s: every
// repetition is known as one, none makes a call of its own.
TEST_F(Offers, AThousandCallsAtOnceAndTheirRepetitions) {
    RecentOffers offers = Make();
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(offers.SeenBefore(QString("call-%1@router 1").arg(i)));
    now += 30000;
    for (int repeat = 0; repeat < 3; ++repeat)
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(offers.SeenBefore(QString("call-%1@router 1").arg(i))) << i;
}

TEST_F(Offers, KeyIsCallIdAndCSeq) {
    EXPECT_EQ(KeyOf("INVITE sip:3@h SIP/2.0\r\ni: abc@h\r\nCSeq: 5 INVITE\r\n\r\n"), "abc@h 5");
    EXPECT_TRUE(KeyOf("INVITE sip:3@h SIP/2.0\r\n\r\n").startsWith("text "));
    // A Call-ID of any length from outside is kept in a few bytes, and still told apart.
    const QString longId(60000, u'a'), otherId = longId + u'b';
    const QString key = KeyOf("INVITE sip:3@h SIP/2.0\r\nCall-ID: " + longId +
                              "\r\nCSeq: 1 "
                              "INVITE\r\n\r\n");
    EXPECT_LE(key.size(), 48) << key.toStdString();
    EXPECT_NE(
        key, KeyOf("INVITE sip:3@h SIP/2.0\r\nCall-ID: " + otherId + "\r\nCSeq: 1 INVITE\r\n\r\n"));
    const QString routerId = QString(RecentOffers::kLongestCallId - 2, u'r') + "@h";
    EXPECT_EQ(
        KeyOf("INVITE sip:3@h SIP/2.0\r\nCall-ID: " + routerId + "\r\nCSeq: 1 INVITE\r\n\r\n"),
        routerId + " 1")
        << "a router's own stays as it is";
}

} // namespace
