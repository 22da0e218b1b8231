// The SIP client against a real registrar: Kamailio plays the router.
#include "monitor/shell/settings.h"
#include "monitor/sip/sipclient.h"
#include "tests/support/fakesiphost.h"
#include "tests/support/kamailio.h"
#include "tests/support/tempprofile.h"
#include "tests/support/udppeer.h"
#include "tests/support/wait.h"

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
        dm.DataModuleCreate();
        dm.rDOMAIN = "127.0.0.1";
        dm.rLOGMODE = true; // to see the registrar's retransmissions arrive
        host.password = kPassword;
        listenPort = FreeUdpPort();
        NewClient();
    }

    void NewClient() {
        client.reset();
        client = std::make_unique<SipClient>(dm, host, "RingWatch/0.1.0.0 test");
        client->SetPorts(listenPort, registrar.port());
    }

    bool LogIn() {
        client->LoginBtnClick();
        return WaitUntil([&] { return client->IsConnected() || !host.messages.isEmpty(); }) &&
               client->IsConnected();
    }

    int InvitesSeen() const {
        return int(host.sipLog.filter(QRegularExpression("^INVITE ")).size());
    }

    // An outside caller's INVITE for extension 3, sent into the registrar.
    QByteArray CallerInvite() const {
        return QStringLiteral("INVITE sip:3@127.0.0.1:%1 SIP/2.0\r\n"
                              "Via: SIP/2.0/UDP 127.0.0.1:%2;branch=z9hG4bKcaller1\r\n"
                              "Max-Forwards: 70\r\n"
                              "From: \"0312345678\" <sip:0312345678@127.0.0.1>;tag=caller\r\n"
                              "To: \"0501234567\" <sip:3@127.0.0.1>\r\n"
                              "Call-ID: caller-call-1@127.0.0.1\r\n"
                              "CSeq: 1 INVITE\r\n"
                              "Contact: <sip:0312345678@127.0.0.1:%2>\r\n"
                              "Content-Length: 0\r\n\r\n")
            .arg(registrar.port())
            .arg(caller.port())
            .toUtf8();
    }

    TempProfile profile;
    KamailioRegistrar registrar;
    TDM dm;
    FakeSipHost host;
    UdpPeer caller;
    quint16 listenPort = 0;
    std::unique_ptr<SipClient> client;
};

TEST_F(SipWithKamailio, LogInWithDigestThenLogOut) {
    ASSERT_TRUE(LogIn()) << host.messages.join(' ').toStdString()
                         << registrar.output().toStdString();
    EXPECT_EQ(client->Respo_Mode, SipClient::kDone);
    EXPECT_EQ(client->CSeq_No, 2);
    ASSERT_GE(host.sipLog.size(), 4);
    EXPECT_TRUE(host.sipLog[1].startsWith("SIP/2.0 401"));
    EXPECT_TRUE(host.sipLog[1].contains("qop=\"auth\""));
    EXPECT_TRUE(host.sipLog[3].startsWith("SIP/2.0 200"));

    client->LogoutBtnClick();
    ASSERT_TRUE(WaitUntil([&] { return client->Respo_Mode == SipClient::kDone; }));
    EXPECT_EQ(client->CSeq_No, 4);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(SipWithKamailio, WrongPasswordIsRefused) {
    host.password = "wrong";
    client->LoginBtnClick();
    ASSERT_TRUE(WaitUntil([&] { return !host.messages.isEmpty(); }));
    EXPECT_EQ(host.messages, QStringList{"【401】ログイン認証に失敗しました。"});
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(host.windowShown, 1);
}

TEST_F(SipWithKamailio, CallOfferBecomesOneCallEvent) {
    ASSERT_TRUE(LogIn()) << registrar.output().toStdString();
    caller.sendTo(registrar.port(), CallerInvite());
    ASSERT_TRUE(WaitUntil([&] { return !host.calls.empty(); })) << registrar.output().toStdString();
    EXPECT_EQ(host.calls[0], std::make_pair(QString("0312345678"), QString("0501234567")));
    EXPECT_EQ(host.relays.size(), 1u) << "logged in: the call is relayed";

    // The registrar repeats the unanswered INVITE; the repeats make no new event.
    ASSERT_TRUE(WaitUntil([&] { return InvitesSeen() >= 3; }, 8000)) << InvitesSeen();
    EXPECT_EQ(host.calls.size(), 1u);

    // Nor after a restart of the client.
    const int before = InvitesSeen();
    NewClient();
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(WaitUntil([&] { return InvitesSeen() > before; }, 10000));
    EXPECT_EQ(host.calls.size(), 1u);
}

} // namespace
