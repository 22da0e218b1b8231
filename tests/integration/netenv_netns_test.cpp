// Local addresses and MAC addresses on a network the test builds itself: the process moves
// into a network namespace of its own (needs root), where veth pairs with known hardware
// addresses stand in for the machine's adapters. Nothing leaves the namespace.
#include "monitor/app/controller.h"
#include "monitor/platform/netenv.h"
#include "monitor/platform/ping.h"
#include "monitor/store/regstore.h"
#include "testkit/netns.h"
#include "testkit/tempprofile.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class NetNs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // v0: one adapter with two addresses and a deprecated third one.
        // v2: an adapter that is down. lo: loopback, up.
        skipReason_ =
            EnterTestNetwork({{.addresses = {"192.0.2.10/24", "192.0.2.11/24",
                                             "192.0.2.12/24 preferred_lft 0 valid_lft 600"},
                               .mac = "02:00:5e:10:20:30"},
                              {.name = "v2",
                               .peer = "v3",
                               .addresses = {"198.51.100.7/24"},
                               .mac = "02:00:5e:99:99:99",
                               .up = false}});
    }
    void SetUp() override {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
    }
    static inline std::string skipReason_;
};

TEST_F(NetNs, ListsUpAndRunningPreferredIPv4Addresses) {
    EXPECT_EQ(GetLocalIPList(), "192.0.2.10\r\n192.0.2.11");
}

TEST_F(NetNs, MacOfTheOwningAdapter) {
    EXPECT_EQ(GetMacAddress("192.0.2.10"), "02-00-5E-10-20-30");
    EXPECT_EQ(GetMacAddress("192.0.2.11"), "02-00-5E-10-20-30");
    EXPECT_EQ(GetMacAddress("198.51.100.7"), "02-00-5E-99-99-99") << "down, but still local";
    EXPECT_EQ(GetMacAddress("127.0.0.1"), "");
    EXPECT_EQ(GetMacAddress("192.0.2.99"), "") << "not a local address";
}

TEST_F(NetNs, FirstStartRemembersMacOfFirstAddress) {
    TempProfile profile;
    RingWatchController ringwatch;
    ringwatch.options.ports.syslog = 0;
    ringwatch.options.ports.relay = 0;
    ringwatch.Start({"RingWatch"});
    EXPECT_EQ(ringwatch.Settings().rADAPTER_MAC, "02-00-5E-10-20-30");
    EXPECT_EQ(RegReadString("AdapterMac", "x"), "02-00-5E-10-20-30");
    EXPECT_EQ(ringwatch.Registration().ClientAddress(), "192.0.2.11")
        << "of one adapter's two, the later";
    EXPECT_EQ(ringwatch.Registration().Adapters().addresses,
              (QStringList{"192.0.2.10", "192.0.2.11"}));
}

} // namespace

namespace {

// Echo requests stay inside the test's own namespace: its own address answers, an address of
// the namespace's subnet where no host lives does not.
TEST_F(NetNs, PingAnswersOnlyFromALiveHost) {
    EXPECT_TRUE(PingHost("127.0.0.1"));
    EXPECT_TRUE(PingHost("192.0.2.10"));
    EXPECT_FALSE(PingHost("192.0.2.77"));
    EXPECT_FALSE(PingHost("router.example"));
    EXPECT_FALSE(PingHost(""));
}

} // namespace
