#include "monitor/sip/sipclient.h"
#include "monitor/sip/sipdigest.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

using sample::Challenge;
using sample::Header;
const QString kAgent = sample::Account().agent;
const QString kQopChallenge = sample::QopChallenge();
const QString kOk = sample::Ok();

QString Invite(const QString& from, const QString& to, const QString& branch = "b1") {
    return sample::RouterInvite(from, to, branch);
}

// The client with its memory in memory, on loopback, and what it reported by its signals.
class SipClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        client = std::make_unique<SipClient>(memory);
        client->SetPorts(0, router.port());
        account = sample::Account();
        SipClient* c = client.get();
        QObject::connect(c, &SipClient::connectionStateChanged,
                         [this](bool connected) { shown.push_back(connected); });
        QObject::connect(c, &SipClient::callOffered,
                         [this](const QString& g, const QString& m) { calls.emplace_back(g, m); });
        QObject::connect(c, &SipClient::loginRefused,
                         [this](const QString& text) { messages.append(text), ++windowShown; });
        QObject::connect(c, &SipClient::logoutRefused, [this] { ++windowShown; });
        QObject::connect(c, &SipClient::failed, [this](const QString& e) { errors.append(e); });
        QObject::connect(c, &SipClient::traffic, [this](const QString& t) { sipLog.append(t); });
    }

    void Deliver(const QString& text) { client->SIP_UDPSVUDPRead(text); }
    void LogIn() { client->LogIn(account); }

    // Log-in through the router socket up to the given state (1, 2 or 5).
    void LoginTo(int state) {
        LogIn();
        ASSERT_FALSE(router.receive().isEmpty());
        if (state == SipClient::kRegisterSent)
            return;
        router.reply(kQopChallenge);
        ASSERT_FALSE(router.receive().isEmpty());
        if (state == SipClient::kRegisterAuthSent)
            return;
        router.reply(kOk);
        ASSERT_TRUE(WaitUntil([&] { return client->IsConnected(); }));
    }

    InMemoryOfferMemory memory;
    SipAccount account;
    UdpPeer router;
    std::unique_ptr<SipClient> client;
    std::vector<bool> shown;
    std::vector<std::pair<QString, QString>> calls;
    QStringList messages, errors, sipLog;
    int windowShown = 0;
};

TEST_F(SipClientTest, LoginAnswersChallengeAndConnects) {
    LogIn();
    const QString first = router.receive();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(router.lastSenderPort(), client->ListenPort()) << "sent from the listener socket";
    EXPECT_EQ(Header(first, "CSeq"), "1 REGISTER");
    EXPECT_TRUE(Header(first, "Via").endsWith(";branch=z9hG4bK" + client->pTAG + "1"));
    EXPECT_EQ(Header(first, "Call-ID"), client->pCALLID + "@127.0.0.1");
    EXPECT_EQ(Header(first, "User-Agent"), kAgent);
    EXPECT_EQ(Header(first, "Authorization"), "");
    EXPECT_EQ(client->buf, first.toUtf8());
    EXPECT_EQ(client->Respo_Mode, SipClient::kRegisterSent);
    EXPECT_FALSE(client->IsConnected());

    router.reply(kQopChallenge);
    const QString second = router.receive();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(Header(second, "CSeq"), "2 REGISTER");
    EXPECT_TRUE(Header(second, "Via").endsWith(";branch=z9hG4bK" + client->pTAG + "2"));
    const QString response =
        DigestResponseQop("0003", "r.test", "secret", "N1", "REGISTER", "sip:127.0.0.1");
    EXPECT_EQ(Header(second, "Authorization"),
              BuildAuthorization("0003", "r.test", "N1", "sip:127.0.0.1", response, "OP", "auth"));
    EXPECT_EQ(client->Respo_Mode, SipClient::kRegisterAuthSent);

    router.reply(kOk);
    ASSERT_TRUE(WaitUntil([&] { return client->IsConnected(); }));
    EXPECT_EQ(client->Respo_Mode, SipClient::kDone);
    EXPECT_TRUE(client->Timer2().isActive());
    EXPECT_EQ(client->Timer2().interval(), SipClient::kRenewalMs);
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SipClientTest, ChallengeWithoutQopAndWithDomain) {
    LoginTo(SipClient::kRegisterSent);
    Deliver(Challenge(R"(realm="r", nonce=abc, domain="sip:router.test", algorithm=MD5)"));
    const QString request = router.receive();
    const QString response =
        DigestResponse("0003", "r", "secret", "abc", "REGISTER", "sip:router.test");
    EXPECT_EQ(Header(request, "Authorization"),
              "Digest username=\"0003\", realm=\"r\", nonce=\"abc\", uri=\"sip:router.test\", "
              "response=\"" +
                  response + "\", opaque=\"\", algorithm=MD5");

    LoginTo(SipClient::kRegisterSent);
    Deliver(Challenge(R"(realm="r", nonce="n", domain="router.test")"));
    EXPECT_TRUE(Header(router.receive(), "Authorization").contains("uri=\"sip:router.test\""));
}

// realm and opaque are searched in the whole reply, the others in the WWW-Authenticate line.
TEST_F(SipClientTest, RealmAndOpaqueFromTheWholeReply) {
    LoginTo(SipClient::kRegisterSent);
    Deliver("SIP/2.0 401 Unauthorized\r\nX-Info: opaque=\"O2\" nonce=\"wrong\"\r\n"
            "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\n");
    const QString authorization = Header(router.receive(), "Authorization");
    EXPECT_TRUE(authorization.contains("nonce=\"n\"")) << authorization.toStdString();
    EXPECT_TRUE(authorization.contains("opaque=\"O2\"")) << authorization.toStdString();
}

TEST_F(SipClientTest, LogoutContinuesCountAndKeepsTimerAndListener) {
    LoginTo(SipClient::kDone);
    const int remaining = client->Timer2().remainingTime();
    client->LogOut();
    const QString first = router.receive();
    EXPECT_EQ(Header(first, "CSeq"), "3 REGISTER");
    EXPECT_TRUE(Header(first, "Contact").endsWith(";expires=0"));
    EXPECT_EQ(client->Respo_Mode, SipClient::kUnregisterSent);
    EXPECT_FALSE(client->IsConnected());
    router.reply(kQopChallenge);
    EXPECT_EQ(Header(router.receive(), "CSeq"), "4 REGISTER");
    router.reply(kOk);
    ASSERT_TRUE(WaitUntil([&] { return client->Respo_Mode == SipClient::kDone; }));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_TRUE(client->Timer2().isActive());
    EXPECT_LE(client->Timer2().remainingTime(), remaining) << "count not restarted";
    EXPECT_TRUE(client->Listener().IsActive());

    LogIn();
    EXPECT_EQ(Header(router.receive(), "CSeq"), "1 REGISTER");
}

TEST_F(SipClientTest, RunningRenewalTimerIsNotRestarted) {
    LoginTo(SipClient::kDone);
    QThread::msleep(60);
    const int before = client->Timer2().remainingTime();
    client->Respo_Mode = SipClient::kRegisterAuthSent; // a second success
    Deliver(kOk);
    EXPECT_LE(client->Timer2().remainingTime(), before);
    EXPECT_LT(client->Timer2().remainingTime(), SipClient::kRenewalMs - 50);
}

// The timer's owner is told when to renew; a log-in then starts afresh at CSeq 1.
TEST_F(SipClientTest, RenewalTimerReportsAndALogInStartsAfresh) {
    EXPECT_EQ(client->Timer2().interval(), SipClient::kFirstRenewalMs);
    EXPECT_FALSE(client->Timer2().isActive());
    LoginTo(SipClient::kDone);
    QSignalSpy due(client.get(), &SipClient::renewalDue);
    client->Timer2().setInterval(1); // shortened, as the window's timers are in tests
    client->Timer2().start();
    ASSERT_TRUE(due.wait(2000));
    EXPECT_EQ(due.count(), 1);
    EXPECT_FALSE(client->Timer2().isActive()) << "one-shot";
    LogIn();
    EXPECT_FALSE(client->IsConnected()) << "shown disconnected until the renewal succeeds";
    EXPECT_EQ(Header(router.receive(), "CSeq"), "1 REGISTER");
    EXPECT_EQ(client->Respo_Mode, SipClient::kRegisterSent);
}

TEST_F(SipClientTest, LogOutUsesTheAccountOfTheLastLogIn) {
    LoginTo(SipClient::kDone);
    account.extension = "9"; // a later change reaches the next log-in, not this log-out
    client->LogOut();
    const QString request = router.receive();
    EXPECT_TRUE(request.contains("expires=0"));
    EXPECT_TRUE(request.contains("From: \"3\" <sip:3@127.0.0.1>")) << request.toStdString();
}

struct ReplyCase {
    const char* name;
    int state;
    const char* reply;
    const char* message; // nullptr: none
    bool windowShown;
};

class SipReply : public SipClientTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SipReply, FailureReactions) {
    const ReplyCase& c = GetParam();
    if (c.state >= SipClient::kUnregisterSent) {
        LoginTo(SipClient::kDone);
        client->LogOut();
        router.receive();
        if (c.state == SipClient::kUnregisterAuthSent) {
            router.reply(kQopChallenge);
            router.receive();
        }
    } else {
        LoginTo(c.state);
    }
    ASSERT_EQ(client->Respo_Mode, c.state);
    shown.clear();
    Deliver(c.reply);
    EXPECT_EQ(client->Respo_Mode, c.state);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(shown, std::vector<bool>{false});
    EXPECT_EQ(messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    EXPECT_EQ(windowShown, c.windowShown ? 1 : 0);
    EXPECT_TRUE(router.silent(50)) << "nothing is sent";
}

INSTANTIATE_TEST_SUITE_P(
    States, SipReply,
    ::testing::Values(
        ReplyCase{"accepted_without_challenge", 1, "SIP/2.0 200 OK\r\n\r\n",
                  "【200】ログインに失敗しました。", true},
        ReplyCase{"proxy_challenge", 1, "SIP/2.0 407 Proxy Authentication Required\r\n\r\n",
                  "【407】ログインに失敗しました。", true},
        ReplyCase{"unreadable_status", 1, "SIP/2.0 abc\r\n\r\n", "【0】ログインに失敗しました。",
                  true},
        ReplyCase{"subscribe_read_as_reply", 1, "SUBSCRIBE sip:3@127.0.0.1 SIP/2.0\r\n\r\n",
                  "【0】ログインに失敗しました。", true},
        ReplyCase{"wrong_password", 2, "SIP/2.0 403 Forbidden\r\n\r\n",
                  "【403】ログイン認証に失敗しました。", true},
        ReplyCase{"challenge_again", 2, "SIP/2.0 401 Unauthorized\r\n\r\n",
                  "【401】ログイン認証に失敗しました。", true},
        ReplyCase{"logout_refused", 3, "SIP/2.0 500 Error\r\n\r\n", nullptr, true},
        ReplyCase{"logout_auth_refused", 4, "SIP/2.0 403 Forbidden\r\n\r\n", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SipClientTest, ReplyBeforeAnyLoginIsIgnored) {
    Deliver(kQopChallenge);
    Deliver(kOk);
    EXPECT_EQ(client->Respo_Mode, SipClient::kIdle);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(router.silent(50));
}

TEST_F(SipClientTest, ChallengeWithoutWwwAuthenticateSendsNothing) {
    LoginTo(SipClient::kRegisterSent);
    Deliver("SIP/2.0 401 Unauthorized\r\nProxy-Authenticate: Digest realm=\"r\"\r\n\r\n");
    EXPECT_EQ(client->Respo_Mode, SipClient::kRegisterAuthSent);
    EXPECT_EQ(client->CSeq_No, 2);
    EXPECT_TRUE(router.silent(50));
    EXPECT_TRUE(messages.isEmpty());
}

// A router given by name is looked up without blocking: the result (a request, or the
// system's reason) comes later, through the event loop.
TEST_F(SipClientTest, RouterNameThatDoesNotResolve) {
    account.server = "router..invalid"; // rejected before any lookup leaves the machine
    LogIn();
    ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_EQ(client->Respo_Mode, SipClient::kIdle);
    EXPECT_FALSE(client->IsConnected());

    account.server = "localhost"; // a host name that resolves
    LogIn();
    EXPECT_TRUE(router.receive().startsWith("REGISTER sip:localhost SIP/2.0\r\n"));
    EXPECT_EQ(client->Respo_Mode, SipClient::kRegisterSent);
    router.reply(kQopChallenge); // the challenge is answered to the address looked up
    EXPECT_EQ(Header(router.receive(), "CSeq"), "2 REGISTER");
}

// A newer log-in replaces a request still waiting for its lookup, also when the newer one names
// the router by address: one request goes out, and the old lookup's result (a failure, or an
// address) changes nothing.
TEST_F(SipClientTest, NewerLogInReplacesAWaitingOne) {
    for (const char* first : {"localhost", "router..invalid"})
        for (const char* second : {"localhost", "127.0.0.1"}) {
            const std::string name = std::string(first) + " then " + second;
            account.server = first;
            LogIn(); // its lookup is still on its way: no event loop ran since
            account.server = second;
            LogIn();
            const QString request = router.receive();
            ASSERT_TRUE(request.startsWith(QString("REGISTER sip:") + second)) << name;
            EXPECT_TRUE(router.silent(300)) << name << ": the first log-in's request went out";
            EXPECT_TRUE(errors.isEmpty()) << name;
            EXPECT_EQ(client->Respo_Mode, SipClient::kRegisterSent) << name;
        }
}

TEST_F(SipClientTest, ListenerPortTaken) {
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 0));
    client->SetPorts(squatter.localPort(), router.port());
    LogIn();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(client->Respo_Mode, SipClient::kIdle);
    EXPECT_TRUE(router.silent(50));
}

// Every request sent and datagram received is reported, in order, for the SIP log (its owner
// keeps it in debug or log mode).
TEST_F(SipClientTest, TrafficForTheSipLog) {
    LogIn();
    const QString sent = router.receive();
    Deliver(kQopChallenge);
    const QString answer = router.receive();
    ASSERT_EQ(sipLog.size(), 3);
    EXPECT_EQ(sipLog[0], sent);
    EXPECT_EQ(sipLog[1], kQopChallenge);
    EXPECT_EQ(sipLog[2], answer);
}

// ---- call offers ----

TEST_F(SipClientTest, OneCallEventPerOffer) {
    const QString a =
        Invite("\"0312345678\" <sip:0312345678@192.168.1.1>", "\"0501234567\" <sip:3@192.168.1.1>");
    const QString b = Invite("\"Anonymous\" <sip:anonymous@anonymous.invalid>", "<sip:3@x>", "b2");
    Deliver(a);
    Deliver(a); // the router repeats the unanswered offer
    Deliver(b);
    Deliver(a); // alternating offers are each new
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(QString("0312345678"), QString("0501234567")));
    EXPECT_EQ(calls[1], std::make_pair(QString("Anonymous"), QString()));
    EXPECT_EQ(memory.LastOffer(), a);
}

TEST_F(SipClientTest, RepeatAfterRestartIsNoNewCall) {
    const QString a = Invite("\"0312345678\" <sip:0312345678@h>", "\"3\" <sip:3@h>");
    Deliver(a);
    client.reset();
    SipClient restarted(memory); // the memory outlives the client, as the settings do
    QObject::connect(&restarted, &SipClient::callOffered,
                     [this](const QString& g, const QString& m) { calls.emplace_back(g, m); });
    restarted.SIP_UDPSVUDPRead(a);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SipClientTest, LateReplyWhileLoggedInIsReadAsAnOffer) {
    LoginTo(SipClient::kDone);
    Deliver(Invite("\"0311111111\" <sip:x@h>", "\"3\" <sip:3@h>", "c1"));
    ASSERT_EQ(calls.size(), 1u);
    // A late reply in state 5 is read as an offer.
    Deliver("SIP/2.0 200 OK\r\nFrom: \"3\" <sip:3@h>;tag=1\r\nTo: \"3\" <sip:3@h>\r\n\r\n");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first, "3");
}

TEST_F(SipClientTest, HeaderRules) {
    // INFO is an offer too; the last line containing "To:" wins, Reply-To included.
    Deliver("INFO sip:3@h SIP/2.0\r\nFrom: 0399999999 <sip:x@h>\r\nTo: \"3\" <sip:3@h>\r\n"
            "Reply-To: \"9\"\r\n\r\n");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(QString("0399999999"), QString("y-To:")));

    // No display name: empty caller, still one event; only the first From line counts.
    Deliver("INVITE sip:3@h SIP/2.0\r\nFrom: <sip:0311@h>\r\nFrom: \"2nd\"\r\nTo: \"3\"\r\n\r\n");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair(QString(), QString("3")));

    // Compact or lower-case names are not recognised: no event, but the offer is stored.
    const QString compact = "INVITE sip:3@h SIP/2.0\r\nf: \"0312\" <sip:x@h>\r\nt: <sip:3@h>\r\n"
                            "from: \"0312\"\r\n\r\n";
    Deliver(compact);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(memory.LastOffer(), compact);
}

TEST_F(SipClientTest, OtherRequestsChangeNothing) {
    LoginTo(SipClient::kDone);
    for (const char* request :
         {"CANCEL sip:3@h SIP/2.0\r\nFrom: \"1\"\r\n\r\n", "BYE sip:3@h SIP/2.0\r\n\r\n",
          "ACK sip:3@h SIP/2.0\r\n\r\n", "OPTIONS sip:3@h SIP/2.0\r\n\r\n",
          "NOTIFY sip:3@h SIP/2.0\r\n\r\n"})
        Deliver(request);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(router.silent(50)) << "requests are never answered";
}

// Bad datagrams over the real socket: none stops the listener, the next offer is handled.
TEST_F(SipClientTest, BadInputNeverStopsTheListener) {
    LoginTo(SipClient::kDone);
    UdpPeer sender;
    QByteArray big(65507, 'x');
    big[0] = 'I';
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) & 0xFF));
    const QByteArray bad[] = {QByteArray(), big, garbage, QByteArray("S\xFF\xFE\x00\x01", 5),
                              QByteArray("INVITE\r\nFrom: \"\xE5\xB1\"\r\n")};
    for (const QByteArray& datagram : bad)
        sender.sendTo(client->ListenPort(), datagram);
    sender.sendTo(client->ListenPort(),
                  Invite("\"0355555555\" <sip:x@h>", "\"3\" <sip:3@h>", "z").toUtf8());
    ASSERT_TRUE(WaitUntil([&] { return !calls.empty() && calls.back().first == "0355555555"; }));
    // The invalid UTF-8 name arrived with a replacement character.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const auto& call) {
        return call.first.contains(QChar::ReplacementCharacter);
    }));
}

TEST_F(SipClientTest, DatagramsAreHandledInArrivalOrder) {
    LoginTo(SipClient::kDone);
    UdpPeer sender;
    constexpr int kCount = 1000;
    for (int i = 0; i < kCount; ++i)
        sender.sendTo(client->ListenPort(),
                      Invite(QString("\"%1\" <sip:x@h>").arg(i), "\"3\" <sip:3@h>").toUtf8());
    ASSERT_TRUE(WaitUntil([&] { return calls.size() == size_t(kCount); }, 30000))
        << calls.size() << " of " << kCount;
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(calls[i].first, QString::number(i));
}

} // namespace
