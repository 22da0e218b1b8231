/*
 * Checks how a MAC address is formatted, and what the queries for the machine's own addresses
 * return. The formatting has fixed expected texts; the queries depend on the host, so they are
 * held to properties that do not need a particular network.
 */
#include "monitor/platform/netenv.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct MacCase {
    const char* name;
    const char* qtText;
    const char* expected;
};

class FormatMac : public ::testing::TestWithParam<MacCase> {};

TEST_P(FormatMac, HyphenatedUpperCase) {
    EXPECT_EQ(FormatMacAddress(GetParam().qtText), GetParam().expected);
}

// An address whose first four bytes are zero counts as none: 00:00:00:00:12:34 gives an empty text
// although its end is set, while a 01 in the fourth byte is enough to pass. Longer addresses are
// cut to six bytes.
INSTANTIATE_TEST_SUITE_P(
    Addresses, FormatMac,
    ::testing::Values(MacCase{"lower_case", "02:00:5e:10:20:30", "02-00-5E-10-20-30"},
                      MacCase{"upper_case", "AA:BB:CC:DD:EE:FF", "AA-BB-CC-DD-EE-FF"},
                      MacCase{"none", "", ""}, MacCase{"loopback_zeros", "00:00:00:00:00:00", ""},
                      MacCase{"first_four_zero", "00:00:00:00:12:34", ""},
                      MacCase{"fourth_byte_set", "00:00:00:01:00:00", "00-00-00-01-00-00"},
                      MacCase{"infiniband_cut_to_six",
                              "80:00:00:48:fe:80:00:00:00:00:00:00:02:00:5e:10:20:30:40:50",
                              "80-00-00-48-FE-80"},
                      MacCase{"not_hex", "zz:00:11:22:33:44", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetMacAddress, EmptyForWhatIsNoLocalIPv4Address) {
    for (const char* address :
         {"", "router", "0.0.0.0", "::1", "fe80::1", "192.0.2.254", "127.0.0.1", "300.1.1.1"})
        EXPECT_EQ(GetMacAddress(address), "") << address;
}

TEST(GetLocalIPList, IPv4LinesWithoutLoopback) {
    const QString list = GetLocalIPList();
    if (list.isEmpty())
        return; // a machine without network: nothing to list, which is a valid answer
    EXPECT_FALSE(list.endsWith("\r\n"));
    // The pattern finds a line feed without a carriage return before it, which the split below
    // would leave inside a line.
    EXPECT_FALSE(list.contains(QRegularExpression("[^\r]\n")));
    for (const QString& line : list.split("\r\n")) {
        QHostAddress ip;
        ASSERT_TRUE(ip.setAddress(line)) << line.toStdString();
        EXPECT_EQ(ip.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(ip.isLoopback());
    }
}

} // namespace
