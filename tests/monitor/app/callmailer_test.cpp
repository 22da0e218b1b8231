// The call e-mails on their own: a failure told in the user's words, the grace period at the
// end. (Mails that go out, against a real SMTP server: tests/integration/smtp_test.cpp.)
#include "monitor/app/callmailer.h"
#include "monitor/app/notices.h"
#include "monitor/store/settings.h"
#include "monitor/store/versioninfo.h"
#include "testkit/messagelog.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class Mailer : public ::testing::Test {
protected:
    void SetUp() override {
        dm.rSMTPSV = "127.0.0.1";
        dm.rSMTPPORT = QString::number(FreeUdpPort()); // nobody listens there
        dm.rEMAIL = "calls@example.com";
        dm.rSMTPMESS = TDM::DefaultSmtpMessage();
        mailer = std::make_unique<CallMailer>(dm, identity, notices, [](const QString& no) {
            return no == "0312345678" ? QStringLiteral("山田") : QString();
        });
    }

    QStringList Said() const {
        QStringList texts;
        for (const QList<QVariant>& signal : said)
            texts.append(signal[0].value<Notice>().text);
        return texts;
    }

    TDM dm;
    ProgramIdentity identity;
    Notices notices;
    QSignalSpy said{&notices, &Notices::said};
    std::unique_ptr<CallMailer> mailer;
};

TEST_F(Mailer, FailuresAreToldInTheUsersWords) {
    MessageLog log;
    mailer->SendCall("0312345678", "0501234567");
    mailer->SendTest();
    EXPECT_EQ(mailer->Pending(), 2) << "on the worker: the caller never waits";
    ASSERT_TRUE(WaitUntil([&] { return said.size() == 2; }, 20000));
    ASSERT_EQ(Said().size(), 2);
    EXPECT_TRUE(Said()[0].startsWith("着信連絡メールの送信に失敗しました\n"));
    EXPECT_TRUE(Said()[1].startsWith("【Error!】着信連絡メールの送信に失敗しました\n"));
    // The reason as standard error has it, in the box too (each its own: curl's reason may
    // name how many milliseconds the refused connection took).
    for (const QString& text : Said()) {
        const QString reason = text.section('\n', 1);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_FALSE(log.matching("call e-mail not sent: " + reason).isEmpty())
            << reason.toStdString();
    }
    EXPECT_EQ(said[0][0].value<Notice>().severity, Notice::Severity::Warning);
    EXPECT_EQ(log.matching("call e-mail not sent:").size(), 2);
}

TEST_F(Mailer, EndWithNothingOnItsWayIsAtOnce) {
    QSignalSpy out(mailer.get(), &CallMailer::allOut);
    mailer->FinishWithin();
    EXPECT_EQ(out.size(), 1);
    mailer->FinishWithin();
    EXPECT_EQ(out.size(), 1) << "once";
}

// A server that takes the connection and never answers: the end waits the grace period, then
// gives the mail up and says so.
TEST_F(Mailer, EndGivesASilentServerItsGracePeriodOnly) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    dm.rSMTPPORT = QString::number(silent.serverPort());
    mailer->graceMs = 300;
    QSignalSpy out(mailer.get(), &CallMailer::allOut);
    mailer->SendCall("0399999999", "");
    ASSERT_TRUE(WaitUntil([&] { return silent.hasPendingConnections(); }));
    QElapsedTimer waited;
    waited.start();
    mailer->FinishWithin();
    EXPECT_TRUE(out.isEmpty()) << "the mail is still on its way";
    ASSERT_TRUE(out.wait(5000));
    EXPECT_GE(waited.elapsed(), 250);
    EXPECT_TRUE(said.isEmpty()) << "given up at the end, not a failure to show";
    MessageLog log;
    mailer.reset();
    EXPECT_EQ(log.matching("call e-mail for 0399999999 not sent").size(), 1);
}

// A server that takes the connection and never answers while calls keep coming: mails wait up
// to the bound, the calls past it get none (said once, with the count once there is room), so
// that a stalled server cannot fill the memory.
TEST_F(Mailer, AStalledServerHoldsOnlySoManyMails) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    dm.rSMTPPORT = QString::number(silent.serverPort());
    mailer->mostWaiting = 3;
    MessageLog log;
    for (int call = 0; call < 10; ++call)
        mailer->SendCall(QStringLiteral("03%1").arg(call, 8, 10, QChar('0')), "");
    EXPECT_EQ(mailer->Pending(), 3);
    EXPECT_EQ(log.matching("the mail server does not keep up: 3 call e-mails wait").size(), 1);
    mailer.reset(); // the three given up at the end
    EXPECT_EQ(log.matching("not sent: RingWatch ended").size(), 3);
}

} // namespace
