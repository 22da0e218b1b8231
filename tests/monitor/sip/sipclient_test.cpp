#include "tests/monitor/sip/sipclientfixture.h"

#include "monitor/sip/sipclient.h"
#include "monitor/sip/sipdigest.h"
#include "testkit/messagelog.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

using sample::AuthParam;
using sample::Challenge;
using sample::Header;
const QString kAgent = sample::Account().agent;

TEST_F(SipClientTest, LoginAnswersChallengeAndConnects) {
    LogIn();
    const QString first = router.receive();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(router.lastSenderPort(), client->Transport().ListenPort())
        << "sent from the listener socket";
    EXPECT_EQ(Header(first, "CSeq"), "1 REGISTER");
    EXPECT_TRUE(Header(first, "Via").endsWith(";branch=z9hG4bK" + Reg().pTAG + "1"));
    EXPECT_EQ(Header(first, "Call-ID"), Reg().pCALLID + "@127.0.0.1");
    EXPECT_EQ(Header(first, "User-Agent"), kAgent);
    EXPECT_EQ(Header(first, "Authorization"), "");
    EXPECT_EQ(client->Transport().buf, first.toUtf8());
    EXPECT_EQ(Reg().Respo_Mode, SipRegistration::kRegisterSent);
    EXPECT_FALSE(Reg().IsConnected());

    router.reply(sample::QopChallenge(first));
    const QString second = router.receive();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(Header(second, "CSeq"), "2 REGISTER");
    EXPECT_TRUE(Header(second, "Via").endsWith(";branch=z9hG4bK" + Reg().pTAG + "2"));
    const QString authorization = Header(second, "Authorization");
    const QString cnonce = AuthParam(authorization, "cnonce");
    EXPECT_TRUE(cnonce.contains(QRegularExpression("^[0-9a-f]{32}$")));
    const QString response = DigestResponseQop("0003", "r.test", "secret", "N1", "REGISTER",
                                               "sip:127.0.0.1", cnonce, "00000001");
    EXPECT_EQ(authorization, BuildAuthorization("0003", "r.test", "N1", "sip:127.0.0.1", response,
                                                QString("OP"), "auth", cnonce, "00000001"));
    EXPECT_EQ(Reg().Respo_Mode, SipRegistration::kRegisterAuthSent);

    router.reply(sample::Ok(second));
    ASSERT_TRUE(WaitUntil([&] { return Reg().IsConnected(); }));
    EXPECT_EQ(Reg().Respo_Mode, SipRegistration::kDone);
    EXPECT_TRUE(Reg().Timer2().isActive());
    EXPECT_EQ(Reg().Timer2().interval(), Reg().timing.renewalMs);
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(PhaseKinds(),
              (std::vector{SipRegistration::Phase::LoggingIn, SipRegistration::Phase::LoggedIn}));
    EXPECT_TRUE(refused.empty());
}

// Without qop: no cnonce, qop or nc, and no opaque when none was offered; the digest URI
// from the challenge's domain.
TEST_F(SipClientTest, ChallengeWithoutQopAndWithDomain) {
    LoginTo(SipRegistration::kRegisterSent);
    router.reply(
        Challenge(lastRequest, R"(realm="r", nonce=abc, domain="sip:router.test", algorithm=MD5)"));
    const QString request = router.receive();
    const QString response =
        DigestResponse("0003", "r", "secret", "abc", "REGISTER", "sip:router.test");
    EXPECT_EQ(Header(request, "Authorization"),
              "Digest username=\"0003\", realm=\"r\", nonce=\"abc\", uri=\"sip:router.test\", "
              "response=\"" +
                  response + "\", algorithm=MD5");

    LoginTo(SipRegistration::kRegisterSent);
    router.reply(Challenge(lastRequest, R"(realm="r", nonce="n", domain="router.test")"));
    EXPECT_TRUE(Header(router.receive(), "Authorization").contains("uri=\"sip:router.test\""));
}

// What registrars other than the router send: each still ends logged in, with no message.
struct VariantCase {
    const char* name;
    const char* challenge; // the whole reply to the first REGISTER, before CSeq and Call-ID
    const char* header;    // where the credentials go
    const char* qop;       // what the answer says
    const char* nonce;     // which challenge it answers
};

class ChallengeVariant : public SipClientTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(ChallengeVariant, LogsIn) {
    const VariantCase& c = GetParam();
    LogIn();
    const QString first = router.receive();
    Reply(first, "100 Trying\r\n"); // a provisional reply first: no failure, no new request
    Reply(first, c.challenge);
    const QString second = router.receive();
    ASSERT_FALSE(second.isEmpty()) << "the challenge was answered";
    const QString authorization = Header(second, c.header);
    ASSERT_FALSE(authorization.isEmpty()) << second.toStdString();
    EXPECT_EQ(AuthParam(authorization, "qop"), c.qop);
    EXPECT_EQ(AuthParam(authorization, "nonce"), c.nonce);
    EXPECT_FALSE(authorization.contains("opaque")) << "none was offered";
    Reply(second, "200 OK\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Reg().IsConnected(); }));
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(windowShown, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Registrars, ChallengeVariant,
    ::testing::Values(
        VariantCase{"header_in_another_case",
                    "401 Unauthorized\r\nWww-Authenticate: Digest realm=\"r\", nonce=\"n1\"\r\n",
                    "Authorization", "", "n1"},
        VariantCase{"qop_list",
                    "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n2\", "
                    "qop=\"auth,auth-int\"\r\n",
                    "Authorization", "auth", "n2"},
        VariantCase{"sha256_listed_first",
                    "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"sha\", "
                    "algorithm=SHA-256, qop=\"auth\"\r\nWWW-Authenticate: Digest realm=\"r\", "
                    "nonce=\"md5\", algorithm=MD5, qop=\"auth\"\r\n",
                    "Authorization", "auth", "md5"},
        VariantCase{"proxy_challenge",
                    "407 Proxy Authentication Required\r\nProxy-Authenticate: Digest "
                    "realm=\"p\", nonce=\"n4\", qop=\"auth\"\r\n",
                    "Proxy-Authorization", "auth", "n4"}),
    [](const auto& info) { return std::string(info.param.name); });

// CSeq keeps rising for the Call-ID across log-ins and log-outs; every request has a branch of
// its own; nc counts the answers to one nonce, the client nonce is new each time.
TEST_F(SipClientTest, CSeqRisesAcrossTheRun) {
    LoginTo(SipRegistration::kDone);
    Reg().LogOut();
    const QString out = router.receive();
    EXPECT_EQ(Header(out, "CSeq"), "3 REGISTER");
    EXPECT_TRUE(Header(out, "Contact").endsWith(";expires=0"));
    router.reply(sample::QopChallenge(out));
    const QString outAuth = router.receive();
    EXPECT_EQ(Header(outAuth, "CSeq"), "4 REGISTER");
    router.reply(sample::Ok(outAuth));
    ASSERT_TRUE(WaitUntil([&] { return Reg().Respo_Mode == SipRegistration::kDone; }));

    LogIn();
    const QString again = router.receive();
    EXPECT_EQ(Header(again, "CSeq"), "5 REGISTER") << "the same Call-ID: a higher CSeq";
    EXPECT_EQ(Header(again, "Call-ID"), Header(out, "Call-ID"));
    QStringList branches;
    for (const QString& request : sipLog.filter(QRegularExpression("^REGISTER ")))
        branches.append(Header(request, "Via").section("branch=", 1));
    branches.removeDuplicates();
    EXPECT_EQ(branches.size(), 5);

    router.reply(sample::QopChallenge(again)); // the same nonce once more
    const QString auth = Header(router.receive(), "Authorization");
    EXPECT_EQ(AuthParam(auth, "nc"), "00000003");
    EXPECT_NE(AuthParam(auth, "cnonce"), AuthParam(Header(outAuth, "Authorization"), "cnonce"));
}

// A REGISTER without an answer is sent again, unchanged, at growing intervals; after the
// transaction's time the router is taken as away, and the log-in is tried again, at growing
// pauses, until it succeeds.
TEST_F(SipClientTest, RetransmitsThenRetriesUntilLoggedIn) {
    ShortClock();
    LogIn();
    const QString first = router.receive();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(router.receive(), first) << "retransmitted as it was";
    EXPECT_EQ(router.receive(), first);
    ASSERT_TRUE(
        WaitUntil([&] { return Reg().CurrentPhase() == SipRegistration::Phase::NoAnswer; }));
    EXPECT_EQ(Reg().RetryTimer().interval(), 100);
    EXPECT_TRUE(errors.isEmpty() && refused.empty()) << "no box for an absent router";

    // The next attempts: a higher CSeq each, pauses doubling up to the longest.
    QList<int> pauses{Reg().RetryTimer().interval()};
    qint64 last = 1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(NextAttempt(&last).isEmpty()) << "attempt " << i;
        ASSERT_TRUE(WaitUntil([&] { return Reg().RetryTimer().isActive(); }, 2000));
        pauses.append(Reg().RetryTimer().interval());
    }
    EXPECT_EQ(pauses, (QList<int>{100, 200, 400, 400}));
    const std::vector<SipRegistration::Phase> kinds = PhaseKinds();
    EXPECT_EQ(kinds.front(), SipRegistration::Phase::LoggingIn);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SipRegistration::Phase::LoggingIn), 1)
        << "one change of state, not one a retry";

    // The router is back: the next attempt logs in.
    const QString now = NextAttempt(&last);
    ASSERT_FALSE(now.isEmpty());
    Reply(now, "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n");
    qint64 answered = last;
    const QString answer = NextAttempt(&answered);
    Reply(answer, "200 OK\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Reg().IsConnected(); }));
    EXPECT_FALSE(Reg().RetryTimer().isActive());
    EXPECT_EQ(Reg().CurrentPhase(), SipRegistration::Phase::LoggedIn);
}

// A refusal other than the credentials' is tried again, quietly; wrong credentials are said
// once and not tried again.
TEST_F(SipClientTest, RefusalsAndWrongPassword) {
    ShortClock();
    LogIn();
    Reply(router.receive(), "503 Service Unavailable\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Reg().CurrentPhase() == SipRegistration::Phase::Refused; }));
    EXPECT_EQ(phases.back().second, 503);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(windowShown, 0);
    qint64 last = 1;
    const QString retry = NextAttempt(&last);
    ASSERT_FALSE(retry.isEmpty()) << "tried again";

    Reply(retry, "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n");
    Reply(NextAttempt(&last), "403 Forbidden\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !refused.empty(); }));
    EXPECT_EQ(refused, std::vector<int>{403}) << "the status goes up; the words are the program's";
    EXPECT_EQ(windowShown, 1);
    EXPECT_EQ(Reg().CurrentPhase(), SipRegistration::Phase::WrongPassword);
    EXPECT_FALSE(Reg().Trying());
    EXPECT_TRUE(router.silent(600)) << "not hammered";
    EXPECT_EQ(refused.size(), 1u);
}

// Challenges again after the answer: a stale nonce is answered with the fresh one, another
// party's challenge (a proxy's 407, then the registrar's 401) is answered too, a few per
// attempt at most; a challenge this client cannot answer (SHA-256 only) is a refusal, tried
// again later.
TEST_F(SipClientTest, ChallengesAfterTheAnswer) {
    ShortClock();
    LogIn();
    qint64 last = 0;
    QString request = NextAttempt(&last);
    Reply(request, "407 Proxy Authentication Required\r\nProxy-Authenticate: Digest realm=\"p\", "
                   "nonce=\"p1\"\r\n");
    request = NextAttempt(&last);
    EXPECT_FALSE(Header(request, "Proxy-Authorization").isEmpty());
    Reply(request, "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"r1\"\r\n");
    request = NextAttempt(&last);
    EXPECT_FALSE(Header(request, "Authorization").isEmpty()) << "the registrar's is answered";
    Reply(request, "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"r2\", "
                   "stale=true\r\n");
    request = NextAttempt(&last);
    EXPECT_EQ(AuthParam(Header(request, "Authorization"), "nonce"), "r2") << "the fresh nonce";
    // A fourth challenge in one attempt: refused, tried again after a pause; no message.
    Reply(request, "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"r3\", "
                   "stale=true\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Reg().CurrentPhase() == SipRegistration::Phase::Refused; }));
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(Reg().RetryTimer().isActive());

    request = NextAttempt(&last);
    Reply(request, "401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"x\", "
                   "algorithm=SHA-256\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Reg().RetryTimer().isActive(); }));
    EXPECT_EQ(Reg().CurrentPhase(), SipRegistration::Phase::Refused);
    EXPECT_TRUE(refused.empty());
}

// The user's log-out ends a log-in that is being tried: nothing more goes out, not after the
// pause, not as a retransmission.
TEST_F(SipClientTest, LogOutEndsTheAttempts) {
    ShortClock();
    for (const bool duringPause : {true, false}) {
        LogIn();
        qint64 last = 0;
        ASSERT_FALSE(NextAttempt(&last).isEmpty());
        if (duringPause) {
            ASSERT_TRUE(WaitUntil([&] { return Reg().RetryTimer().isActive(); }));
        }
        Reg().LogOut();
        QString out;
        ASSERT_TRUE(WaitUntil([&] {
            out = router.receive(20);
            return Header(out, "Contact").endsWith(";expires=0");
        }));
        // Long enough for the log-out's own retransmissions and for a pause: nothing else.
        QStringList after;
        QDeadlineTimer deadline(Reg().timing.transactionMs + Reg().timing.longestRetryMs + 200);
        while (!deadline.hasExpired())
            if (const QString next = router.receive(20); !next.isEmpty())
                after.append(next);
        for (const QString& request : after)
            EXPECT_EQ(Header(request, "CSeq"), Header(out, "CSeq"))
                << (duringPause ? "after the pause: " : "while retransmitting: ")
                << request.toStdString();
        EXPECT_FALSE(Reg().Trying());
    }
}

// Standard error gets a line when the state changes, not one for every attempt.
TEST_F(SipClientTest, OneLineAChangeNotAnAttempt) {
    ShortClock();
    MessageLog log;
    LogIn();
    qint64 last = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(NextAttempt(&last).isEmpty());
    const QStringList sip = log.messages();
    EXPECT_LE(sip.size(), 1) << sip.join('\n').toStdString();
}

// A renewal keeps a registration that is up shown as up; one that gets no answer ends it
// (shown as not logged in) and is tried again like any log-in.
TEST_F(SipClientTest, RenewalStaysLoggedInUntilItFails) {
    ShortClock();
    LoginTo(SipRegistration::kDone);
    shown.clear();
    phases.clear();
    Reg().Renew(account);
    qint64 last = 2;
    const QString renewal = NextAttempt(&last);
    router.reply(sample::QopChallenge(renewal));
    router.reply(sample::Ok(NextAttempt(&last)));
    ASSERT_TRUE(
        WaitUntil([&] { return Reg().Respo_Mode == SipRegistration::kDone && !phases.empty(); }));
    EXPECT_TRUE(Reg().IsConnected());
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), false) == shown.end())
        << "never shown as not logged in";
    EXPECT_EQ(PhaseKinds(), std::vector{SipRegistration::Phase::LoggedIn});

    Reg().Renew(account); // the router is gone now
    ASSERT_TRUE(WaitUntil([&] { return !Reg().IsConnected(); }, 2000));
    EXPECT_EQ(Reg().CurrentPhase(), SipRegistration::Phase::NoAnswer);
    EXPECT_TRUE(Reg().RetryTimer().isActive());
    EXPECT_TRUE(refused.empty() && errors.isEmpty());
}

// The renewal comes at half the granted expiry when that is sooner than the renewal interval.
TEST_F(SipClientTest, RenewalFollowsTheGrantedExpiry) {
    const struct {
        const char* headers;
        int interval;
    } cases[] = {
        {"Contact: <sip:3@127.0.0.1:%1;ob>;expires=60\r\n", 30000},
        {"Contact: <sip:other@10.0.0.9:5060>;expires=10, <sip:3@127.0.0.1:%1;ob>;expires=40\r\n",
         20000},
        {"Expires: 120\r\n", 60000},
        {"Contact: <sip:3@127.0.0.1:%1;ob>;expires=7200\r\n", 1'800'000},
        {"", 1'800'000},
    };
    for (const auto& c : cases) {
        client = std::make_unique<SipClient>(memory);
        client->Transport().SetPorts(0, router.port());
        LogIn();
        const QString request = router.receive();
        Reply(request, "200 OK\r\n" + QString(c.headers).arg(client->Transport().ListenPort()));
        ASSERT_TRUE(WaitUntil([&] { return Reg().IsConnected(); })) << c.headers;
        EXPECT_EQ(Reg().Timer2().interval(), c.interval) << c.headers;
    }
}

TEST_F(SipClientTest, RunningRenewalTimerIsNotRestarted) {
    LoginTo(SipRegistration::kDone);
    QThread::msleep(60);
    const int before = Reg().Timer2().remainingTime();
    LogIn(); // a second success with the same grant
    Reply(router.receive(), "200 OK\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Reg().IsConnected(); }));
    EXPECT_LE(Reg().Timer2().remainingTime(), before);
    EXPECT_LT(Reg().Timer2().remainingTime(), Reg().timing.renewalMs - 50);
}

// Replies that belong to no request waiting (late, repeated, for another Call-ID) change
// nothing.
TEST_F(SipClientTest, StrayRepliesAreIgnored) {
    const QString someRequest = sample::RouterInvite();
    Deliver(sample::QopChallenge(someRequest));
    Deliver(sample::Ok(someRequest));
    EXPECT_EQ(Reg().Respo_Mode, SipRegistration::kIdle);
    LoginTo(SipRegistration::kRegisterAuthSent);
    const QString answer = lastRequest;
    const QString callId = Header(answer, "Call-ID");
    const QString cseq = Header(answer, "CSeq");
    for (const QString& stray :
         {"SIP/2.0 200 OK\r\nCall-ID: " + callId + "\r\nCSeq: 1 REGISTER\r\n\r\n", // too late
          "SIP/2.0 200 OK\r\nCall-ID: other@h\r\nCSeq: " + cseq + "\r\n\r\n",      // another's
          "SIP/2.0 200 OK\r\nCSeq: " + cseq + "\r\n\r\n",                          // no Call-ID
          "SIP/2.0 200 OK\r\nCall-ID: " + callId + "\r\n\r\n"})                    // no CSeq
        Deliver(stray);
    EXPECT_FALSE(Reg().IsConnected()) << "a reply must carry the request's CSeq and Call-ID";
    Deliver(sample::Ok(answer));
    EXPECT_TRUE(Reg().IsConnected());
    EXPECT_TRUE(refused.empty());
}

// The user's log-out ends it all: no renewal, no more attempts; the listener stays.
TEST_F(SipClientTest, LogOutStopsRenewalsAndRetries) {
    ShortClock();
    LoginTo(SipRegistration::kDone);
    Reg().LogOut();
    EXPECT_FALSE(Reg().Timer2().isActive());
    EXPECT_FALSE(Reg().IsConnected());
    EXPECT_TRUE(client->Transport().IsListening());
    ASSERT_FALSE(router.receive().isEmpty());
    SpinEvents(Reg().timing.transactionMs + 200); // the log-out gets no answer
    EXPECT_FALSE(Reg().Trying());
    EXPECT_FALSE(Reg().RetryTimer().isActive());
    EXPECT_EQ(Reg().CurrentPhase(), SipRegistration::Phase::Idle);
}

// A router given by name is looked up without blocking: the result (a request, or the
// system's reason) comes later, through the event loop.
TEST_F(SipClientTest, RouterNameThatDoesNotResolve) {
    account.server = "router..invalid"; // rejected before any lookup leaves the machine
    LogIn();
    ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_EQ(Reg().Respo_Mode, SipRegistration::kIdle);
    EXPECT_FALSE(Reg().IsConnected());
    EXPECT_EQ(Reg().CurrentPhase(), SipRegistration::Phase::NoAnswer) << "tried again later";

    account.server = "localhost"; // a host name that resolves
    LogIn();
    const QString request = router.receive();
    EXPECT_TRUE(request.startsWith("REGISTER sip:localhost SIP/2.0\r\n"));
    EXPECT_EQ(Reg().Respo_Mode, SipRegistration::kRegisterSent);
    router.reply(sample::QopChallenge(request)); // answered to the address looked up
    EXPECT_TRUE(Header(router.receive(), "CSeq").endsWith("REGISTER"));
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
            EXPECT_EQ(Reg().Respo_Mode, SipRegistration::kRegisterSent) << name;
        }
}

TEST_F(SipClientTest, ListenerPortTaken) {
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 0));
    client->Transport().SetPorts(squatter.localPort(), router.port());
    LogIn();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(Reg().Respo_Mode, SipRegistration::kIdle);
    EXPECT_TRUE(router.silent(50));
    EXPECT_TRUE(Reg().RetryTimer().isActive()) << "the port may be free later";
}

// Every request sent and datagram received is reported, in order, for the SIP log (its owner
// keeps it in debug or log mode).
TEST_F(SipClientTest, TrafficForTheSipLog) {
    LogIn();
    const QString sent = router.receive();
    const QString challenge = sample::QopChallenge(sent);
    router.reply(challenge);
    const QString answer = router.receive();
    ASSERT_GE(sipLog.size(), 3);
    EXPECT_EQ(sipLog[0], sent);
    EXPECT_EQ(sipLog[1], challenge);
    EXPECT_EQ(sipLog[2], answer);
}

// The router watch without ICMP: any reply to an OPTIONS request means the router is there.
TEST_F(SipClientTest, ProbeWithOptions) {
    ShortClock();
    LoginTo(SipRegistration::kDone);
    QSignalSpy answered(&client->Probe(), &SipProbe::answered);
    client->Probe().Ask();
    const QString options = router.receive();
    ASSERT_TRUE(options.startsWith("OPTIONS sip:127.0.0.1 SIP/2.0\r\n")) << options.toStdString();
    Reply(options, "404 Not Found\r\n");
    ASSERT_TRUE(answered.wait(2000));
    EXPECT_TRUE(answered[0][0].toBool());
    EXPECT_TRUE(Reg().IsConnected()) << "a reply to the probe is no log-in reply";

    client->Probe().Ask(); // no reply at all
    ASSERT_TRUE(answered.wait(2000));
    EXPECT_FALSE(answered[1][0].toBool());
}

} // namespace
