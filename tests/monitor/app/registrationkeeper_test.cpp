// The registration keeper on its own, against a router socket on loopback: its state comes as a
// value, what the user must be told as notices, never as text of its own.
#include "monitor/app/notices.h"
#include "monitor/app/registrationkeeper.h"
#include "monitor/store/settings.h"
#include "testkit/messagelog.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

using Phase = SipRegistration::Phase;

class RegistrationKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        dm.rDOMAIN = "127.0.0.1";
        dm.rNAISEM = "3";
        dm.rUSERID = "0003";
        dm.rPASSWD = "secret";
        options.listenPort = 0;
        options.routerPort = router.port();
        options.timing.transactionMs = 300;
        options.timing.firstRetryMs = 50;
        options.watch.intervalMs = 3'600'000; // the router watch is the controller's test
        options.watch.icmpAvailable = [] { return true; };
        options.watch.echo = [](const QString&) { return true; };
    }

    QList<RegistrationState> States() const {
        QList<RegistrationState> all;
        for (const QList<QVariant>& signal : states)
            all.append(signal[0].value<RegistrationState>());
        return all;
    }

    TDM dm;
    InMemoryOfferMemory offers;
    Notices notices;
    RegistrationKeeper keeper{dm, offers, notices};
    RegistrationKeeper::Options options;
    UdpPeer router;
    QSignalSpy states{&keeper, &RegistrationKeeper::stateChanged};
    QSignalSpy said{&notices, &Notices::said};
};

TEST_F(RegistrationKeeperTest, LogInIsStatesNotText) {
    QSignalSpy connection(&keeper, &RegistrationKeeper::connectionChanged);
    keeper.Start(options, "RingWatch/0 test");
    EXPECT_FALSE(keeper.IsConnected());
    keeper.LogIn();
    const QString first = router.receive();
    EXPECT_TRUE(first.contains("User-Agent: RingWatch/0 test"));
    router.reply(sample::BriefChallenge(first));
    router.reply(sample::Ok(router.receive()));
    ASSERT_TRUE(WaitUntil([&] { return keeper.IsConnected(); }));

    RegistrationState loggingIn{Phase::LoggingIn, "127.0.0.1", "3"};
    RegistrationState loggedIn{Phase::LoggedIn, "127.0.0.1", "3"};
    EXPECT_EQ(States(), (QList<RegistrationState>{loggingIn, loggedIn}));
    EXPECT_EQ(keeper.State(), loggedIn);
    ASSERT_FALSE(connection.isEmpty());
    EXPECT_TRUE(connection.last()[0].toBool());
    EXPECT_TRUE(said.isEmpty()) << "nothing to tell the user";
}

// Wrong credentials: one notice (the words, the line on standard error, the window), and the
// refusal's status in the state.
TEST_F(RegistrationKeeperTest, RefusedCredentialsAreOneNotice) {
    keeper.Start(options, "agent");
    MessageLog log;
    keeper.LogIn();
    router.reply(sample::BriefChallenge(router.receive()));
    router.reply(sample::Answer(router.receive(), "403 Forbidden"));
    ASSERT_TRUE(WaitUntil([&] { return !said.isEmpty(); }));
    ASSERT_EQ(said.size(), 1);
    const auto notice = said[0][0].value<Notice>();
    EXPECT_EQ(notice.severity, Notice::Severity::Warning);
    EXPECT_EQ(notice.text, "【403】ログイン認証に失敗しました。");
    EXPECT_TRUE(notice.showSettings);
    EXPECT_EQ(log.matching("log-in authentication refused with status 403").size(), 1);
    EXPECT_EQ(keeper.State().phase, Phase::WrongPassword);
    EXPECT_EQ(keeper.State().refusalCode, 403);
    EXPECT_TRUE(router.silent(300)) << "not tried again";
}

// No answer: the state says when the next attempt comes, and it comes; nothing is told.
TEST_F(RegistrationKeeperTest, NoAnswerSaysWhenTheNextTryComes) {
    keeper.Start(options, "agent");
    keeper.LogIn();
    ASSERT_FALSE(router.receive().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return keeper.State().phase == Phase::NoAnswer; }));
    EXPECT_EQ(keeper.State().secondsToNextTry, 1);
    EXPECT_EQ(RegistrationStateText(keeper.State()), "ルーターから応答なし — 再試行中（1秒後）");
    QString again;
    ASSERT_TRUE(WaitUntil([&] {
        again = router.receive(50);
        return sample::Header(again, "CSeq") == "2 REGISTER";
    }));
    EXPECT_EQ(RegistrationStateText(keeper.State()), "ルーターから応答なし — 再試行しています")
        << "the wait told is over";
    EXPECT_TRUE(said.isEmpty());
}

// A listener port that is taken: the system's reason told once, with its line; the attempts
// after it are quiet.
TEST_F(RegistrationKeeperTest, PortTakenIsToldOnce) {
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 0));
    options.listenPort = squatter.localPort();
    keeper.Start(options, "agent");
    MessageLog log;
    keeper.LogIn();
    ASSERT_TRUE(WaitUntil([&] { return states.size() >= 4; })) << "a few attempts";
    ASSERT_EQ(said.size(), 1);
    const auto notice = said[0][0].value<Notice>();
    EXPECT_EQ(notice.severity, Notice::Severity::Error);
    EXPECT_FALSE(notice.text.isEmpty());
    EXPECT_EQ(log.matching(QString("log-in: cannot listen on UDP port %1: %2")
                               .arg(squatter.localPort())
                               .arg(notice.text))
                  .size(),
              1);
    EXPECT_TRUE(keeper.Sip().Registration().Trying()) << "the port may be free later";
}

} // namespace
