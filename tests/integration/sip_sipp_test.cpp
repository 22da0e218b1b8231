// The SIP client against SIPp playing what Kamailio cannot: registrars that answer otherwise
// than the router (a provisional reply first, 407, a qop list, several challenges, a short
// expiry) and callers that write their From line in every way, or send what is no call.
#include "monitor/sip/sipclient.h"
#include "monitor/sip/sipdigest.h"
#include "testkit/sipmessages.h"
#include "testkit/sipppeer.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"
#include "tests/support/require.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs a SipClient on loopback against SIPp scenarios and keeps what two of its signals report:
// callOffered fills calls, credentialsRefused fills refusals. The registrar cases fill one XML
// template from a table, let the client log in, and compare connection state, renewal interval and
// digest with the row. The two caller tests need no log-in: the client opens its socket, SIPp
// sends to the port it was given, and the recorded numbers are compared in order. Signals come in
// while the event loop runs, so expectations follow a wait.
QString Scenario(const char* name) {
    return QStringLiteral(RINGWATCH_SOURCE_DIR "/tests/integration/sipp/") + name;
}

// Built anew for each test, client and offer memory together, so a call remembered in one test
// cannot pass for a repeat in the next.
class SipWithSipp : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_SIPP();
        client = std::make_unique<SipClient>(memory);
        QObject::connect(&client->Offers(), &SipOffers::callOffered,
                         [this](const QString& g, const QString&) { calls.append(g); });
        QObject::connect(&client->Registration(), &SipRegistration::credentialsRefused,
                         [this](int status) { refusals.append(QString::number(status)); });
    }

    // Declared before the client, so it is destroyed after the client that was given it.
    InMemoryOfferMemory memory;
    std::unique_ptr<SipClient> client;
    SippPeer sipp;
    QStringList calls, refusals;
};

// A row is one registrar's behaviour and its outcome: status and challenges describe the refusal
// that asks for credentials, grant is a header line for the acceptance, and password is what the
// client logs in with.
struct RegistrarCase {
    const char* name;
    const char* status;
    const char* challenges;
    const char* grant;
    const char* password;
    bool loggedIn;
    // Compared only when loggedIn is true, so the 0 in the wrong_password row is not looked at.
    int renewalMs;
    bool proxy = false; // SIPp cannot check Proxy-Authorization: the test does
};

// The answer to the challenge, checked by SIPp (for Authorization) or let through.
const char* const kSippChecks = R"(<recv request="REGISTER">
    <action><verifyauth assign_to="authvalid" username="0003" password="secret"/></action>
  </recv>
  <nop test="authvalid" next="good"/>)";
// Goes to the same label as the checked variant but without a condition: SIPp accepts whatever
// digest arrives, which is why the test must recompute the response itself.
const char* const kLetThrough = R"(<recv request="REGISTER"/>
  <nop next="good"/>)";

class Registrar : public SipWithSipp, public ::testing::WithParamInterface<RegistrarCase> {};

TEST_P(Registrar, LogIn) {
    const RegistrarCase& c = GetParam();
    const quint16 port = FreeUdpPort();
    // The template's placeholders are replaced before SIPp starts; c.proxy decides whether SIPp
    // judges the credentials or passes them on.
    const QString scenario = sipp.Scenario(Scenario("registrar.xml"),
                                           {{"@STATUS@", c.status},
                                            {"@CHALLENGES@", c.challenges},
                                            {"@GRANT@", c.grant},
                                            {"@CHECK@", c.proxy ? kLetThrough : kSippChecks}});
    QString error;
    ASSERT_TRUE(sipp.Serve(scenario, port, 1, &error)) << error.toStdString();
    SpinEvents(300); // SIPp is listening by now
    client->Transport().SetPorts(0, port);
    QStringList sent;
    // Connected before LogIn so the first REGISTER is recorded too. The signal reports received
    // messages as well as sent ones.
    QObject::connect(&client->Transport(), &SipTransport::traffic,
                     [&](const QString& text) { sent.append(text); });
    client->Registration().LogIn(sample::Account(c.password));
    // Either outcome ends the wait, so an unexpected refusal shows at once and not after ten
    // seconds.
    ASSERT_TRUE(WaitUntil(
        [&] { return client->Registration().IsConnected() || !refusals.isEmpty(); }, 10000))
        << sipp.output().toStdString();
    EXPECT_EQ(client->Registration().IsConnected(), c.loggedIn);
    if (c.loggedIn) {
        EXPECT_TRUE(refusals.isEmpty());
        // The renewal is due at half the granted time: "Expires: 60" gives 30,000 ms. The rows
        // whose grant names no expiry expect 1,800,000 ms, half an hour.
        EXPECT_EQ(client->Registration().Timer2().interval(), c.renewalMs);
        EXPECT_EQ(sipp.Wait(), 0) << "the scenario ran as scripted: "
                                  << sipp.output().toStdString();
        if (c.proxy) {
            // A 407 carries Proxy-Authenticate, which this filter does not match, so what is left
            // is the client's answer. One match means the challenge was answered once.
            const QStringList answers = sent.filter("Proxy-Authorization: ");
            ASSERT_EQ(answers.size(), 1);
            const QString credentials = sample::Header(answers[0], "Proxy-Authorization");
            // The cnonce is the client's own choice and has to be read back from its header. Realm
            // and nonce "n2" come from the row, and the count is 00000001 because the nonce is
            // used for the first time.
            EXPECT_EQ(sample::AuthParam(credentials, "response"),
                      DigestResponseQop("0003", "sipp.test", "secret", "n2", "REGISTER",
                                        "sip:127.0.0.1", sample::AuthParam(credentials, "cnonce"),
                                        "00000001"));
        }
    } else {
        // The list holds the final 403 alone: the 401 that opened the exchange is a challenge, not
        // a refusal to report.
        EXPECT_EQ(refusals, QStringList{"403"}) << "SIPp found the credentials wrong";
    }
}

// The \n inside a challenges string starts a second header line, so one reply can carry two
// challenges. The sixty-second row also has no qop and spells the header name in another case. Row
// names become test names, which gtest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, Registrar,
    ::testing::Values(
        RegistrarCase{"qop_list", "401 Unauthorized",
                      "WWW-Authenticate: Digest realm=\"sipp.test\", nonce=\"n1\", "
                      "qop=\"auth,auth-int\", algorithm=MD5",
                      "Server: SIPp", "secret", true, 1'800'000},
        RegistrarCase{"proxy_challenge", "407 Proxy Authentication Required",
                      "Proxy-Authenticate: Digest realm=\"sipp.test\", nonce=\"n2\", qop=\"auth\"",
                      "Server: SIPp", "secret", true, 1'800'000, true},
        RegistrarCase{"sha256_listed_before_md5", "401 Unauthorized",
                      "WWW-Authenticate: Digest realm=\"sipp.test\", nonce=\"sha\", "
                      "algorithm=SHA-256, qop=\"auth\"\nWWW-Authenticate: Digest "
                      "realm=\"sipp.test\", nonce=\"md5\", algorithm=MD5, qop=\"auth\"",
                      "Server: SIPp", "secret", true, 1'800'000},
        RegistrarCase{"sixty_second_expiry", "401 Unauthorized",
                      "Www-Authenticate: Digest realm=\"sipp.test\", nonce=\"n4\"", "Expires: 60",
                      "secret", true, 30'000},
        RegistrarCase{"wrong_password", "401 Unauthorized",
                      "WWW-Authenticate: Digest realm=\"sipp.test\", nonce=\"n5\", qop=\"auth\"",
                      "Server: SIPp", "not-the-password", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Callers that write their From line in every way, each offer sent twice: one call each, with
// the number.
TEST_F(SipWithSipp, EveryFromForm) {
    QString error;
    client->Transport().SetPorts(0, SipClient::kRouterPort); // a port of the system's choice
    // Without a log-in nothing else has opened the socket here, and ListenPort() can name the
    // chosen port only once it is bound.
    ASSERT_TRUE(client->Transport().Listen(&error)) << error.toStdString();
    const QString target = QStringLiteral("127.0.0.1:%1").arg(client->Transport().ListenPort());
    // Nine calls, with their From lines taken from froms.csv.
    ASSERT_TRUE(sipp.Call(Scenario("caller.xml"), target, 9, &error, Scenario("froms.csv")))
        << error.toStdString();
    EXPECT_EQ(sipp.Wait(), 0) << sipp.output().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return calls.size() >= 9; })) << calls.join(' ').toStdString();
    // Time for a repeated offer to show up wrongly as a tenth call before the exact comparison.
    SpinEvents(100);
    // The leading + stays part of the number, and a caller without one is reported as "Anonymous".
    EXPECT_EQ(calls,
              (QStringList{"0312345678", "0322222222", "+81333333333", "0344444444", "0355555555",
                           "0366666666", "0377777777", "0388888888", "Anonymous"}));
}

// A SUBSCRIBE, an INFO and a stray 200 make no call; the INVITE after them does.
TEST_F(SipWithSipp, OnlyInviteIsACall) {
    QString error;
    client->Transport().SetPorts(0, SipClient::kRouterPort); // a port of the system's choice
    ASSERT_TRUE(client->Transport().Listen(&error)) << error.toStdString();
    const QString target = QStringLiteral("127.0.0.1:%1").arg(client->Transport().ListenPort());
    ASSERT_TRUE(sipp.Call(Scenario("others.xml"), target, 1, &error)) << error.toStdString();
    EXPECT_EQ(sipp.Wait(), 0) << sipp.output().toStdString();
    // Waiting for the first call is enough: had an earlier request been taken for a call, it would
    // stand first in the list and the comparison would fail.
    ASSERT_TRUE(WaitUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList{"0399999999"}) << "in arrival order: nothing came before it";
}

} // namespace
