#include "common/callwire.h"
#include "monitor/calls/calllines.h"

#include <gtest/gtest.h>

namespace {

TEST(SyslogLine, CallerNumber) {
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
    EXPECT_EQ(RelayCallNumbers("0312345678,0501234567"), Pair("0312345678", "0501234567"));
    EXPECT_EQ(RelayCallNumbers("0312345678,"), Pair("0312345678", ""));
    EXPECT_EQ(RelayCallNumbers("\"03 12\",x,y"), Pair("03 12", "x"));
    EXPECT_EQ(RelayCallNumbers("Anonymous,"), Pair("Anonymous", ""));
    EXPECT_EQ(RelayCallNumbers(""), std::nullopt);
    EXPECT_EQ(RelayCallNumbers("0312345678"), std::nullopt);
    EXPECT_EQ(RelayCallNumbers(RelayText("0312345678", "3")), Pair("0312345678", "3"));
}

// What the monitor reads back of CallProbe's lines.
TEST(ProbeLine, ReadBackAsSyslogLines) {
    EXPECT_EQ(SyslogCallNumber(QString::fromLatin1(*ProbeLine(0, "0312345678"))),
              QString("0312345678"));
    EXPECT_EQ(SyslogCallNumber(QString::fromLatin1(*ProbeLine(0, ""))), std::nullopt);
    EXPECT_EQ(SyslogCallNumber(QString::fromLatin1(*ProbeLine(1, "0312345678"))), std::nullopt);
}

} // namespace
