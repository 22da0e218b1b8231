// The program's clocks where a month of running takes them: the monotonic clock just below the
// wraps of 32-bit millisecond counts, and the wall clock stepped back and forth by the network
// time service while the registration is renewed and retried, the router watched, calls shown,
// their offers remembered and broker calls told live from missed.
#include "common/clock.h"
#include "monitor/app/brokercalls.h"
#include "testkit/brokermessages.h"
#include "testkit/sipmessages.h"
#include "tests/support/controllerfixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

class Clocks : public ControllerFixture {
protected:
    void TearDown() override {
        ControllerFixture::TearDown();
        ResetClocks();
    }
    // Answers the log-in that has been sent, granting one second: renewed every half second.
    void GrantShortly() {
        const QString first = router.receive();
        ASSERT_TRUE(first.startsWith("REGISTER ")) << first.toStdString();
        router.reply(sample::BriefChallenge(first));
        const QString answer = router.receive();
        ASSERT_TRUE(answer.contains("Authorization: ")) << answer.toStdString();
        router.reply(sample::Answer(answer, "200 OK", "Expires: 1\r\n"));
        ASSERT_TRUE(WaitUntil([this] { return controller->IsConnected(); }));
    }
    qsizetype Logged(const QString& number) const {
        return controller->Calls().History().Lines().filter("," + number).size();
    }
};

TEST_F(Clocks, EverythingKeepsItsTimeAcrossWrapsAndSteps) {
    struct Case {
        qint64 monotonic; // where the monotonic clock starts
        qint64 wallStep;  // the wall clock stepped by this once logged in
    };
    const qint64 hour = 3'600'000;
    const Case cases[] = {
        {(qint64(1) << 31) - 1500, -hour},
        {(qint64(1) << 31) - 1500, hour},
        {(qint64(1) << 32) - 1500, -hour},
        {(qint64(1) << 32) - 1500, hour},
    };
    RegWriteBool("AutoConnect", true);
    RegWriteBool("HistoryFile", true);
    for (const Case& t : cases) {
        SCOPED_TRACE("monotonic from " + std::to_string(t.monotonic) + ", wall stepped " +
                     std::to_string(t.wallStep));
        SetMonotonicNow(t.monotonic);
        RingWatchController& c = Make();
        c.options.watch.intervalMs = 50;
        c.options.callIconMs = 300;
        c.options.sipTiming.transactionMs = 300;
        c.options.sipTiming.firstRetryMs = 100;
        Begin();

        // The tag: the tick counter's 32 bits, unsigned, past the signed wrap as well.
        const QString tag = c.Registration().Sip().Registration().pTAG;
        EXPECT_TRUE(QRegularExpression("^\\d{1,10}$").match(tag).hasMatch()) << tag.toStdString();
        EXPECT_EQ(tag.toULongLong(), quint64(quint32(tag.toULongLong())));
        EXPECT_LT(qAbs(qint64(tag.toULongLong()) - (t.monotonic & 0xffffffff)), 5000);
        ASSERT_NO_FATAL_FAILURE(GrantShortly());
        StepWallClock(t.wallStep);

        // The renewal half a second later, and the retry of a renewal that got no answer.
        QElapsedTimer waited;
        waited.start();
        QString renewal = router.receive(2000);
        EXPECT_TRUE(renewal.startsWith("REGISTER ")) << renewal.toStdString();
        EXPECT_LT(waited.elapsed(), 1500);
        EXPECT_TRUE(WaitUntil([&] { return !c.IsConnected(); }, 2000))
            << "given up when the registration ran out";
        // Then tried again after its pause; answered this time.
        QStringList registers;
        QElapsedTimer retrying;
        retrying.start();
        while (!c.IsConnected() && retrying.elapsed() < 3000) {
            const QString request = router.receive(100);
            if (!request.startsWith("REGISTER "))
                continue; // the router watch's questions go unanswered
            registers.append(request);
            router.reply(request.contains("Authorization: ")
                             ? sample::Answer(request, "200 OK", "Expires: 3600\r\n")
                             : sample::BriefChallenge(request));
            SpinEvents(20);
        }
        EXPECT_TRUE(c.IsConnected()) << registers.join("\n").toStdString();

        // The router watch goes on ticking.
        const qsizetype pinged = Pinged().size();
        EXPECT_TRUE(WaitUntil([&] { return Pinged().size() >= pinged + 3; }));

        // The call icon stays its time, then goes.
        Call("0311111111");
        EXPECT_EQ(c.Tray().Image(), TrayState::kCallOnline);
        waited.restart();
        EXPECT_TRUE(WaitUntil([&] { return c.Tray().Image() == TrayState::kOnline; }, 2000));
        EXPECT_GE(waited.elapsed(), 250);

        // An offer and its repetition, the wall clock stepped between them: one call.
        const quint16 sip = c.Registration().Sip().Transport().ListenPort();
        const QString round = QString::number(t.monotonic) + QString::number(t.wallStep);
        const QByteArray offer = sample::RouterInvite("\"0322222222\" <sip:0322222222@127.0.0.1>",
                                                      sample::kCalled, "clk" + round)
                                     .toUtf8();
        router.sendTo(sip, offer);
        ASSERT_TRUE(WaitUntil([&] { return Logged("0322222222") == 1; }));
        StepWallClock(t.wallStep);
        router.sendTo(sip, offer);
        router.sendTo(sip, sample::RouterInvite("\"0333333333\" <sip:0333333333@127.0.0.1>",
                                                sample::kCalled, "after" + round)
                               .toUtf8());
        ASSERT_TRUE(WaitUntil([&] { return Logged("0333333333") >= 1; }));
        EXPECT_EQ(Logged("0322222222"), 1) << "the repetition is no new call";

        // A broker call stamped just now by another machine's clock: a wall clock set back here
        // never makes it look missed.
        if (t.wallStep < 0) {
            BrokerCallReader reader("desk");
            sample::BrokerCall fresh;
            fresh.time = QDateTime::currentDateTime();
            const std::optional<CallEvent> call = reader.Read(fresh.Json(), WallNow().toUTC());
            ASSERT_TRUE(call);
            EXPECT_FALSE(call->missed);
        }

        controller.reset();
        ResetClocks();
        QFile::remove("history.txt");
        while (!router.receive(50).isEmpty()) {
        }
    }
}

} // namespace
