/*
 * Checks how a router's syslog line or a relay datagram becomes telephone numbers, mostly by
 * tables of input and expected result. Both readers give nothing when the text is no call, which
 * is not the same as an empty number, and both clean what they find in the way CallNumberText
 * does. Lines made by ProbeLine and RelayText are fed back into the readers, so a change to either
 * side of the format shows up here.
 */
#include "common/callwire.h"
#include "monitor/calls/calllines.h"

#include <gtest/gtest.h>

namespace {

TEST(SyslogLine, CallerNumber) {
    // The marker "InComing Call from " only decides whether the line is a call. The number is the
    // field after the first "from" in the whole line, in any case: "x FROM, 0399 InComing Call
    // from 0312" gives 0399. Blanks and commas part the fields, and quotes hold "03 1234" together
    // as one.
    const struct {
        const char* text;
        std::optional<QString> number;
    } cases[] = {
        {"TEL[**/*] InComing Call from 0312345678", QString("0312345678")},
        {"<13>Dec 17 10:00:00 router TEL[**/*] InComing Call from 0312345678",
         QString("0312345678")},
        {"<13>1 2026-12-17T10:00:00.000000+09:00 router ringwatch - - - TEL[**/*] InComing Call "
         "from 0312345678",
         QString("0312345678")},
        {"from 0399999999 InComing Call from 0312345678", QString("0399999999")},
        {"x FROM, 0399 InComing Call from 0312", QString("0399")},
        {"InComing Call from \"03 1234\"", QString("03 1234")},
        {"InComing Call from Anonymous", QString("Anonymous")},
        {"TEL[**/*] InComing Call from", std::nullopt},  // no marker: no blank after from
        {"TEL[**/*] InComing Call from ", std::nullopt}, // "from" is the last field
        {"TEL[**/*] OutGoing Call for 0312345678", std::nullopt},
        {"incoming call from 0312345678", std::nullopt}, // the marker is case-sensitive
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyslogCallNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(RelayDatagram, TwoFields) {
    using Pair = std::pair<QString, QString>;
    // The comma is what makes a datagram a call: an empty second field is accepted, a lone number
    // is not. Fields after the second are ignored.
    EXPECT_EQ(RelayCallNumbers("0312345678,0501234567"), Pair("0312345678", "0501234567"));
    EXPECT_EQ(RelayCallNumbers("0312345678,"), Pair("0312345678", ""));
    EXPECT_EQ(RelayCallNumbers("\"03 12\",x,y"), Pair("03 12", "x"));
    EXPECT_EQ(RelayCallNumbers("Anonymous,"), Pair("Anonymous", ""));
    EXPECT_EQ(RelayCallNumbers(""), std::nullopt);
    EXPECT_EQ(RelayCallNumbers("0312345678"), std::nullopt);
    EXPECT_EQ(RelayCallNumbers(RelayText("0312345678", "3")), Pair("0312345678", "3"));
}

// A number is printable ASCII: nothing that cuts a line, turns text around or hides on a
// screen reaches a file, a line or a program; full-width digits are digits.
TEST(CallNumber, OnlyWhatCanBeShownAndWritten) {
    // Unwanted characters are dropped and the rest kept, so a text may end up empty, as 非通知 does.
    // Full-width forms become ASCII: ＋８１３ gives +813. The length is cut to kLongestNumber
    // characters, and wide digits, which take three bytes each in UTF-8, get the same number of
    // places as plain ones.
    const struct {
        const char* what;
        QString from;
        QString to;
    } cases[] = {
        {"the router's number", "0312345678", "0312345678"},
        {"withheld", "Anonymous", "Anonymous"},
        {"marks of a dialled number", "+81-3-1234-5678", "+81-3-1234-5678"},
        {"line ends and a bell", "0312\r\n34\a5678", "0312345678"},
        {"line and paragraph separators", QString::fromUtf8("03\u20281234\u2029"), "031234"},
        {"right-to-left override", QString::fromUtf8("03\u202e8765"), "038765"},
        {"zero-width space and joiner, byte-order mark",
         QString::fromUtf8("\u200b03\u200d12\ufeff"), "0312"},
        {"full-width digits and plus", QString::fromUtf8("\uff0b\uff18\uff11\uff13"), "+813"},
        {"another script", QString::fromUtf8("非通知"), ""},
        {"a field of 64 KiB", QString(65000, u'9'), QString(kLongestNumber, u'9')},
        {"a long field of wide digits", QString(65000, QChar(0xff19)),
         QString(kLongestNumber, u'9')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallNumberText(c.from), c.to) << c.what;
    // What the readers hand on is clean the same way.
    EXPECT_EQ(SyslogCallNumber(QString::fromUtf8("InComing Call from 03\u202e1234")),
              QString("031234"));
    // Each field is cleaned by itself, after the comma has parted them.
    EXPECT_EQ(RelayCallNumbers(QString::fromUtf8("03\u200b12,05\u202e01")),
              (std::pair<QString, QString>("0312", "0501")));
}

// What the monitor reads back of CallProbe's lines.
TEST(ProbeLine, ReadBackAsSyslogLines) {
    // With 0 as first argument the line reads back as a call, with 1 it does not. An empty number
    // leaves the reader nothing to find even in a line of the first kind.
    EXPECT_EQ(SyslogCallNumber(QString::fromLatin1(*ProbeLine(0, "0312345678"))),
              QString("0312345678"));
    EXPECT_EQ(SyslogCallNumber(QString::fromLatin1(*ProbeLine(0, ""))), std::nullopt);
    EXPECT_EQ(SyslogCallNumber(QString::fromLatin1(*ProbeLine(1, "0312345678"))), std::nullopt);
}

} // namespace
