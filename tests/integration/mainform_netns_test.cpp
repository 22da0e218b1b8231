// The adapter choice of the settings window on adapters the test builds itself: a network
// namespace of the test's own (needs root) with two veth adapters of known MAC addresses,
// the first with two IPv4 addresses.
#include "monitor/platform/netenv.h"
#include "monitor/ui/clicklabel.h"
#include "testkit/netns.h"
#include "tests/support/formfixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Gives the tests a fixed set of adapters, so that addresses and MACs can be written out as
// expected values. The network is set up once for the suite, while each test creates its own
// window on it.
class AdapterChoice : public FormFixture {
protected:
    static void SetUpTestSuite() {
        // Keeps the reason why the network could not be set up. An empty text means that it is
        // ready.
        skipReason_ = EnterTestNetwork(
            {{.addresses = {"192.0.2.10/24", "192.0.2.11/24"}, .mac = "02:00:5e:10:20:30"},
             {.name = "v2",
              .peer = "v3",
              .addresses = {"198.51.100.7/24"},
              .mac = "02:00:5e:99:99:99"}});
    }
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the base fixture is not set up and the test body does
        // not run.
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
        FormFixture::SetUp();
    }
    // Finds the row by address, so the tests need not assume in which order the system lists the
    // adapters. The result is -1 when the address is missing.
    static int IndexOf(TMainForm& f, const QString& address) {
        return f.ComboBox1->findText(address);
    }
    // Static because SetUpTestSuite runs before any fixture object exists.
    static inline std::string skipReason_;
};

TEST_F(AdapterChoice, ListsEveryAddressWithItsMac) {
    TMainForm& f = Create();
    // Three rows for two adapters: two addresses on the first and one on the second.
    ASSERT_EQ(f.ComboBox1->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.ListBox1->item(i)->text(), GetMacAddress(f.ComboBox1->itemText(i)));
    // The MAC was given as 02:00:5e:99:99:99 and is shown in capitals with hyphens, which is also
    // the form stored in AdapterMac.
    EXPECT_EQ(f.ListBox1->item(IndexOf(f, "198.51.100.7"))->text(), "02-00-5E-99-99-99");
}

TEST_F(AdapterChoice, RememberedMacIsChosenAgain) {
    // Written before Create, so that the window finds it when it picks the adapter at its start.
    RegWriteString("AdapterMac", "02-00-5E-99-99-99");
    TMainForm& f = Create();
    EXPECT_EQ(f.ComboBox1->currentText(), "198.51.100.7");
    EXPECT_EQ(f.controller().Registration().ClientAddress(), "198.51.100.7");
    EXPECT_EQ(f.Label1->text(), "MACアドレス : 02-00-5E-99-99-99");
}

TEST_F(AdapterChoice, OfTwoAddressesOfOneAdapterTheLaterIsChosen) {
    RegWriteString("AdapterMac", "02-00-5E-10-20-30");
    TMainForm& f = Create();
    // Both addresses match the stored MAC, so the greater index is the expected one, whichever way
    // round they are listed.
    const int later = std::max(IndexOf(f, "192.0.2.10"), IndexOf(f, "192.0.2.11"));
    EXPECT_EQ(f.ComboBox1->currentIndex(), later);
}

TEST_F(AdapterChoice, RemovedAdapterFallsBackToTheFirstEntry) {
    // A MAC that neither adapter has, as if the remembered one had been taken out.
    RegWriteString("AdapterMac", "02-00-00-00-00-99");
    TMainForm& f = Create();
    EXPECT_EQ(f.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(f.controller().Registration().ClientAddress(), f.ComboBox1->itemText(0));
}

TEST_F(AdapterChoice, CancelChoosesTheRememberedAdapterAgain) {
    RegWriteString("AdapterMac", "02-00-5E-99-99-99");
    TMainForm& f = Create();
    // Changes the row and its label, while the registration keeps the address it had.
    f.ComboBox1->setCurrentIndex(IndexOf(f, "192.0.2.10"));
    EXPECT_EQ(f.Label1->text(), "MACアドレス : 02-00-5E-10-20-30");
    EXPECT_EQ(f.controller().Registration().ClientAddress(), "198.51.100.7")
        << "a pick alone changes nothing";
    f.Button2->click();
    EXPECT_EQ(f.ComboBox1->currentText(), "198.51.100.7");
}

TEST_F(AdapterChoice, StoreRemembersTheChosenAdaptersMac) {
    TMainForm& f = Create();
    f.ComboBox1->setCurrentIndex(IndexOf(f, "198.51.100.7"));
    f.Button1->click();
    EXPECT_EQ(RegReadString("AdapterMac", ""), "02-00-5E-99-99-99");
    EXPECT_EQ(f.controller().Registration().ClientAddress(), "198.51.100.7");
    // The request that reaches the router must name the new address too, not just the controller's
    // own record of it.
    const QString request = router.receive();
    EXPECT_TRUE(request.contains("Contact: \"3\" <sip:3@198.51.100.7:")) << request.toStdString();
}

TEST_F(AdapterChoice, DoubleClickCopiesTwelveHexDigits) {
    RegWriteString("AdapterMac", "02-00-5E-99-99-99");
    TMainForm& f = Create();
    f.Label1DblClick();
    // The five hyphens are dropped from 02-00-5E-99-99-99, which leaves the twelve digits.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "02005E999999");
}

} // namespace
