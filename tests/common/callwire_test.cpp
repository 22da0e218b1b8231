/*
 * Pins down the exact text of the probe and relay lines and the two port numbers, so that a change
 * to one of them fails here.
 */
#include "common/callwire.h"

#include <gtest/gtest.h>

namespace {

TEST(ProbeLine, Lines) {
    EXPECT_EQ(ProbeLine(0, " 0312345678 "), QByteArray("TEL[**/*] InComing Call from 0312345678"));
    EXPECT_EQ(ProbeLine(1, "0312345678"), QByteArray("TEL[**/*] OutGoing Call for 0312345678"));
    EXPECT_EQ(ProbeLine(0, ""), QByteArray("TEL[**/*] InComing Call from "));
    // Two full-width digits and an emoji give three question marks: the emoji counts once, though
    // it takes two UTF-16 units.
    EXPECT_EQ(ProbeLine(0, "０３\U0001F600"), QByteArray("TEL[**/*] InComing Call from ???"));
    // An unknown direction gives no line at all, unlike an empty number.
    EXPECT_EQ(ProbeLine(-1, "0312345678"), std::nullopt);
    EXPECT_TRUE(ProbeLine(0, "1")->contains(kIncomingCallMarker));
}

TEST(RelayText, NumberCommaNumber) {
    EXPECT_EQ(RelayText("0312345678", ""), "0312345678,");
    EXPECT_EQ(RelayText("0312345678", "3"), "0312345678,3");
}

TEST(CallPorts, TheRoutersAndTheRelays) {
    EXPECT_EQ(kSyslogPort, 514);
    EXPECT_EQ(kRelayPort, 60000);
}

} // namespace
