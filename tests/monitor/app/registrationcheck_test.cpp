// The check with the registrar: while logged in, a REGISTER without a Contact asks which
// contacts it holds; what its answers make RingWatch do.
#include "testkit/messagelog.h"
#include "testkit/sipmessages.h"
#include "tests/support/controllerfixture.h"

#include <QElapsedTimer>

namespace {

class RegistrationCheckTest : public ControllerFixture {
protected:
    RingWatchController& LoggedIn() {
        RegWriteBool("AutoConnect", true);
        RingWatchController& c = Make();
        c.options.watch.intervalMs = 3'600'000; // the router watch stays out of it
        c.options.check = {.intervalMs = 100, .refreshMs = 400};
        c.options.sipTiming.transactionMs = 1500;
        Begin();
        CompleteLogin();
        registration = c.Registration().Sip().Registration().pCALLID + u'@' +
                       c.Registration().Sip().Registration().sClientIP;
        return c;
    }
    // The next request the router gets within the time; empty when none.
    QString Next(int ms = 1000) { return router.receive(ms); }
    bool IsQuery(const QString& request) const {
        return request.startsWith("REGISTER ") && !request.contains("Contact:") &&
               !request.contains("Call-ID: " + registration);
    }
    // Answers the question as a registrar does: the challenge, then the reply to the answer.
    QString AnswerQuery(const QString& question, const QString& reply) {
        EXPECT_TRUE(IsQuery(question)) << question.toStdString();
        router.reply(sample::BriefChallenge(question));
        const QString answer = Next();
        EXPECT_TRUE(answer.contains("Authorization: Digest ")) << answer.toStdString();
        EXPECT_TRUE(IsQuery(answer));
        router.reply(reply.isEmpty()
                         ? QString()
                         : sample::Answer(answer, reply.section('|', 0, 0), reply.section('|', 1)));
        return answer;
    }
    QString Ours() const {
        return QStringLiteral("Contact: <sip:3@%1:%2;ob>;expires=3599\r\n")
            .arg(controller->Registration().Sip().Registration().sClientIP)
            .arg(controller->Registration().Sip().Transport().ListenPort());
    }
    QString registration; // the registration's own Call-ID, as its requests carry it
};

// A registrar that lists ours is asked again each minute and nothing else is sent; the moment
// it no longer holds ours, RingWatch logs in again with the registration's own requests, as
// they always were.
TEST_F(RegistrationCheckTest, ARegistrationTheRegistrarForgotIsMadeAgain) {
    MessageLog log;
    RingWatchController& c = LoggedIn();
    for (int round = 0; round < 2; ++round)
        AnswerQuery(Next(), "200 OK|" + Ours() + "Contact: <sip:4@127.0.0.1:5983>;expires=60\r\n");
    EXPECT_TRUE(c.IsConnected());
    AnswerQuery(Next(), "200 OK|Contact: <sip:4@127.0.0.1:5983>;expires=60\r\n");
    const QString login = Next();
    EXPECT_TRUE(login.startsWith("REGISTER sip:127.0.0.1 SIP/2.0\r\n")) << login.toStdString();
    EXPECT_TRUE(login.contains("Call-ID: " + registration + "\r\n"));
    EXPECT_TRUE(login.contains(";ob>;expires=3600\r\n"));
    EXPECT_EQ(
        log.matching("no longer holds the registration of extension 3; logging in again").size(),
        1);
}

// A registrar that cannot be asked — it never lists ours, or refuses the question — is asked
// once: said once, and the registration is renewed at the shorter pause from then on, with no
// question more. One that stops answering the question means a log-in at once.
TEST_F(RegistrationCheckTest, ARegistrarThatCannotBeAskedIsRenewedInstead) {
    struct Case {
        const char* name;
        const char* reply; // status|headers; empty: none
        const char* said;
    };
    for (const Case& t : {Case{"lists nothing", "200 OK|", "does not list the registrations"},
                          Case{"refuses", "405 Method Not Allowed|Allow: INVITE\r\n",
                               "does not answer a question for its registrations"}}) {
        SCOPED_TRACE(t.name);
        MessageLog log;
        RingWatchController& c = LoggedIn();
        AnswerQuery(Next(), t.reply);
        EXPECT_TRUE(WaitUntil([&] { return log.matching(t.said).size() == 1; }))
            << log.messages().join('\n').toStdString();
        EXPECT_EQ(log.matching("renewed every 0.4 s instead").size(), 1);
        QElapsedTimer waited;
        waited.start();
        const QString renewal = Next();
        EXPECT_GE(waited.elapsed(), 250) << "after the longer pause";
        EXPECT_FALSE(IsQuery(renewal)) << renewal.toStdString();
        EXPECT_TRUE(renewal.contains("Call-ID: " + registration + "\r\n"));
        EXPECT_TRUE(renewal.contains(";ob>;expires=3600\r\n"));
        EXPECT_TRUE(c.IsConnected()) << "renewed while the registration is up";
        controller.reset();
        while (!router.receive(50).isEmpty()) {
        }
    }
}

TEST_F(RegistrationCheckTest, ARegistrarThatStopsAnsweringMeansALogIn) {
    MessageLog log;
    RingWatchController& c = LoggedIn();
    AnswerQuery(Next(), "200 OK|" + Ours());
    QString request = Next();
    ASSERT_TRUE(IsQuery(request)) << request.toStdString();
    while (IsQuery(request)) // retransmitted, then given up
        request = Next(3000);
    EXPECT_TRUE(request.contains("Call-ID: " + registration)) << request.toStdString();
    EXPECT_EQ(log.matching("registrar 127.0.0.1 does not answer; logging in again").size(), 1);
    EXPECT_FALSE(c.IsConnected());
}

} // namespace
