// The SIP client against a real registrar: Kamailio plays the router.
#include "monitor/sip/sipclient.h"
#include "testkit/kamailio.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"
#include "tests/support/require.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kRealm = "ringwatch.test";
const QString kPassword = "s3cret-pw";

class SipWithKamailio : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_KAMAILIO();
        QString error;
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) // a port taken meanwhile
            started = registrar.Start(FreeUdpPort(), kRealm, kPassword, &error);
        ASSERT_TRUE(started) << error.toStdString();
        account = sample::Account(kPassword);
        listenPort = FreeUdpPort();
        NewClient();
    }

    // A client as after a restart: the duplicate memory outlives it, as the settings do.
    void NewClient() {
        client.reset();
        client = std::make_unique<SipClient>(memory);
        client->Transport().SetPorts(listenPort, registrar.port());
        SipClient* c = client.get();
        QObject::connect(&c->Offers(), &SipOffers::callOffered,
                         [this](const QString& g, const QString& m) { calls.emplace_back(g, m); });
        QObject::connect(
            &c->Registration(), &SipRegistration::credentialsRefused,
            [this](int status) { refusals.append(QString::number(status)), ++windowShown; });
        // The SIP log: to see the registrar's retransmissions arrive.
        QObject::connect(&c->Transport(), &SipTransport::traffic,
                         [this](const QString& t) { sipLog.append(t); });
    }

    bool LogIn() {
        client->Registration().LogIn(account);
        return WaitUntil(
                   [&] { return client->Registration().IsConnected() || !refusals.isEmpty(); }) &&
               client->Registration().IsConnected();
    }

    int InvitesSeen() const { return int(sipLog.filter(QRegularExpression("^INVITE ")).size()); }

    // An outside caller's INVITE for extension 3, sent into the registrar.
    QByteArray CallerInvite(const QString& number = "0312345678",
                            const QString& branch = "caller1") const {
        return sample::CallerInvite(registrar.port(), caller.port(),
                                    "\"" + number + "\" <sip:" + number + "@127.0.0.1>", branch);
    }

    int RegistrationsAccepted() const {
        return int(sipLog
                       .filter(QRegularExpression("^SIP/2.0 200 .*\r\nCSeq: \\d+ REGISTER",
                                                  QRegularExpression::DotMatchesEverythingOption))
                       .size());
    }

    KamailioRegistrar registrar;
    InMemoryOfferMemory memory;
    SipAccount account;
    UdpPeer caller;
    std::vector<std::pair<QString, QString>> calls;
    QStringList refusals, sipLog;
    int windowShown = 0;
    quint16 listenPort = 0;
    std::unique_ptr<SipClient> client;
};

TEST_F(SipWithKamailio, LogInWithDigestThenLogOut) {
    ASSERT_TRUE(LogIn()) << refusals.join(' ').toStdString() << registrar.output().toStdString();
    EXPECT_EQ(client->Registration().Respo_Mode, SipRegistration::kDone);
    EXPECT_EQ(client->Registration().CSeq_No, 2);
    ASSERT_GE(sipLog.size(), 4);
    EXPECT_TRUE(sipLog[1].startsWith("SIP/2.0 401"));
    EXPECT_TRUE(sipLog[1].contains("qop=\"auth\""));
    EXPECT_TRUE(sipLog[3].startsWith("SIP/2.0 200"));

    client->Registration().LogOut();
    ASSERT_TRUE(
        WaitUntil([&] { return client->Registration().Respo_Mode == SipRegistration::kDone; }));
    EXPECT_EQ(client->Registration().CSeq_No, 4);
    EXPECT_FALSE(client->Registration().IsConnected());
    EXPECT_TRUE(refusals.isEmpty());
}

// A standard registrar wants a higher CSeq for the same Call-ID: renewals (the timer's, and
// the router watch's fresh log-ins) are accepted, again and again.
TEST_F(SipWithKamailio, RenewalsAreAccepted) {
    client->Registration().timing.renewalMs = 300; // shortened, as tests shorten every interval
    QObject::connect(&client->Registration(), &SipRegistration::renewalDue,
                     [this] { client->Registration().LogIn(account); });
    ASSERT_TRUE(LogIn()) << registrar.output().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return RegistrationsAccepted() >= 4; }, 10000))
        << registrar.output().toStdString() << sipLog.join("\n---\n").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return client->Registration().IsConnected(); }));
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(' ').toStdString();
    EXPECT_TRUE(sipLog.filter("400 ").isEmpty()) << "no invalid CSeq";
    client->Registration().LogIn(account); // the router watch's log-in
    ASSERT_TRUE(WaitUntil([&] { return RegistrationsAccepted() >= 5; }));
    EXPECT_TRUE(refusals.isEmpty());
}

// The registrar is not there when RingWatch starts (the router boots, the network is not up);
// RingWatch keeps trying, quietly, and is logged in soon after the registrar comes.
TEST_F(SipWithKamailio, RegistrarThatComesLater) {
    const quint16 port = registrar.port();
    registrar.Stop();
    client->Registration().timing.transactionMs = 1000;
    client->Registration().timing.firstRetryMs = 200;
    client->Registration().timing.longestRetryMs = 800;
    QObject::connect(&client->Registration(), &SipRegistration::retryDue,
                     [this] { client->Registration().Retry(account); });
    client->Registration().LogIn(account);
    ASSERT_TRUE(WaitUntil(
        [&] { return client->Registration().CurrentPhase() == SipRegistration::Phase::NoAnswer; },
        5000));
    SpinEvents(3000); // a while of attempts into the void
    EXPECT_FALSE(client->Registration().IsConnected());
    KamailioRegistrar later;
    QString error;
    ASSERT_TRUE(later.Start(port, kRealm, kPassword, &error)) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return client->Registration().IsConnected(); }, 10000))
        << later.output().toStdString();
    EXPECT_TRUE(refusals.isEmpty()) << "no box for a router that is away";
    EXPECT_EQ(client->Registration().CurrentPhase(), SipRegistration::Phase::LoggedIn);
}

// Two calls ring at once; the registrar repeats both offers, interleaved: two call events.
TEST_F(SipWithKamailio, TwoInterleavedCallsAreTwoEvents) {
    ASSERT_TRUE(LogIn()) << registrar.output().toStdString();
    caller.sendTo(registrar.port(), CallerInvite("0311111111", "ring1"));
    caller.sendTo(registrar.port(), CallerInvite("0322222222", "ring2"));
    ASSERT_TRUE(WaitUntil([&] { return InvitesSeen() >= 6; }, 10000))
        << InvitesSeen() << registrar.output().toStdString();
    ASSERT_EQ(calls.size(), 2u);
    QStringList numbers = {calls[0].first, calls[1].first};
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{"0311111111", "0322222222"}));
}

TEST_F(SipWithKamailio, WrongPasswordIsRefused) {
    account.password = "wrong";
    client->Registration().LogIn(account);
    ASSERT_TRUE(WaitUntil([&] { return !refusals.isEmpty(); }));
    EXPECT_EQ(refusals, QStringList{"401"}) << "the status of the refusal goes up";
    EXPECT_FALSE(client->Registration().IsConnected());
    EXPECT_EQ(windowShown, 1);
}

TEST_F(SipWithKamailio, CallOfferBecomesOneCallEvent) {
    ASSERT_TRUE(LogIn()) << registrar.output().toStdString();
    caller.sendTo(registrar.port(), CallerInvite());
    ASSERT_TRUE(WaitUntil([&] { return !calls.empty(); })) << registrar.output().toStdString();
    EXPECT_EQ(calls[0], std::make_pair(QString("0312345678"), QString("0501234567")));

    // The registrar repeats the unanswered INVITE; the repeats make no new event.
    ASSERT_TRUE(WaitUntil([&] { return InvitesSeen() >= 3; }, 8000)) << InvitesSeen();
    EXPECT_EQ(calls.size(), 1u);

    // Nor after a restart of the client.
    const int before = InvitesSeen();
    NewClient();
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(WaitUntil([&] { return InvitesSeen() > before; }, 10000));
    EXPECT_EQ(calls.size(), 1u);
}

} // namespace
