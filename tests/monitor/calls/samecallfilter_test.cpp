// One call that reaches the screen by two roads, one of them the broker, is handled once;
// calls without the broker are handled as before.
#include "monitor/calls/samecallfilter.h"

#include <gtest/gtest.h>

namespace {

CallEvent Call(const char* source, const char* origin = "", const char* getNo = "0312345678",
               const char* myNo = "0501234567") {
    CallEvent call;
    call.source = source;
    call.origin = origin;
    call.getNo = getNo;
    call.myNo = myNo;
    return call;
}

TEST(SameCallFilter, SecondRoadOfTheSameCall) {
    const qint64 start = 1'800'000'000'000; // a time in the epoch's milliseconds
    const qint64 hour = 3'600'000;
    const struct {
        const char* what;
        CallEvent first, second;
        qint64 apartMs; // the second after the first; a missed call's may be before it
        bool repeat;
    } cases[] = {
        {"relay, then the broker", Call("relay"), Call("mqtt", "kitchen"), 2000, true},
        {"the broker, then the relay", Call("mqtt", "kitchen"), Call("relay"), 2000, true},
        {"two publishers", Call("mqtt", "kitchen"), Call("mqtt", "office"), 300, true},
        {"just under 10 s", Call("relay"), Call("mqtt", "kitchen"), 9999, true},
        {"earlier by another road", Call("mqtt", "kitchen"), Call("relay"), -5000, true},
        {"the same road twice", Call("mqtt", "kitchen"), Call("mqtt", "kitchen"), 2000, false},
        {"10 s apart", Call("relay"), Call("mqtt", "kitchen"), 10000, false},
        {"10 s earlier", Call("mqtt", "kitchen"), Call("relay"), -10000, false},
        {"another called number", Call("relay"),
         Call("mqtt", "kitchen", "0312345678", "0507654321"), 2000, false},
        {"another caller", Call("relay"), Call("mqtt", "kitchen", "0399999999"), 2000, false},
        {"sip, then syslog: no broker", Call("sip"), Call("syslog"), 500, false},
        {"missed calls an hour apart", Call("mqtt", "kitchen"), Call("mqtt", "office"), hour,
         false},
    };
    for (const auto& c : cases) {
        SameCallFilter filter;
        EXPECT_FALSE(filter.IsRepeat(c.first, start)) << c.what;
        EXPECT_EQ(filter.IsRepeat(c.second, start + c.apartMs), c.repeat) << c.what;
    }
}

// A call that came by three roads is handled once; the same road again, or the same caller
// after the window, is a new call.
TEST(SameCallFilter, EachCallOnceWhateverTheRoads) {
    SameCallFilter filter;
    const qint64 start = 1'800'000'000'000;
    EXPECT_FALSE(filter.IsRepeat(Call("sip"), start));
    EXPECT_TRUE(filter.IsRepeat(Call("mqtt", "kitchen"), start + 1000));
    EXPECT_TRUE(filter.IsRepeat(Call("mqtt", "office"), start + 2000));
    EXPECT_FALSE(filter.IsRepeat(Call("sip"), start + 3000)) << "a new call on the same road";
    EXPECT_FALSE(filter.IsRepeat(Call("mqtt", "kitchen"), start + 30000));
}

} // namespace
