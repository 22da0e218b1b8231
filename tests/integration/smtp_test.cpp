// The call e-mail through a real SMTP server (aiosmtpd) on loopback.
#include "monitor/calls/callmail.h"
#include "monitor/calls/smtpsender.h"
#include "testkit/mailparse.h"
#include "testkit/messagelog.h"
#include "testkit/samplemail.h"
#include "testkit/smtppeer.h"
#include "testkit/testca.h"
#include "tests/support/controllerfixture.h"
#include "tests/support/require.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Starts from SampleCallMail and replaces only what the cases vary. The template names [GetUser]
// twice, so a composer that filled in just the first one would fail: with the name 山田 the line
// must become 山田/山田, and with an empty name a bare "/".
CallMail Mail(const QString& getNo, const QString& name, const QString& myNo) {
    CallMail m = SampleCallMail();
    m.email = "calls@example.com,office@example.com";
    m.templateText = "[MyNo]に着信しました。\r\n■発信元：[GetNo]\r\n[GetUser]/[GetUser]";
    m.getNo = getNo;
    m.myNo = myNo;
    m.name = name;
    return m;
}

// The defaults describe a login that the peer accepts; a test changes only the field it is about.
// The two recipients here are what the envelope count in MessagesArriveAsComposed refers to.
SmtpSettings Settings(quint16 port, const QString& password = "mail-pw") {
    SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = QString::number(port);
    s.account = "ringwatch";
    s.password = password;
    s.from = "calls@example.com";
    s.recipients = {"calls@example.com", "office@example.com"};
    return s;
}

// These tests call SendSmtpMessage directly, with no controller or worker between. The call blocks
// until the send has ended, so the peer's messages and events can be read right after it without
// waiting. GoogleTest builds a new fixture for each test, so the peer's records start empty.
class Smtp : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_AIOSMTPD(); }
    // Reports the peer's own error here and also returns the result: a failed EXPECT in a helper
    // does not end the calling test, so callers wrap this in ASSERT_TRUE.
    bool StartPeer(const SmtpPeer::Options& options = {}) {
        QString error;
        const bool ok = peer.Start(options, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
    SmtpPeer peer;
};

// The three cases are a caller with a name, one without, and a withheld number. The subject takes
// the name if there is one and otherwise the number, so the second case gives 着信連絡【0399999999】. An
// empty own number leaves the first line starting with に.
TEST_F(Smtp, MessagesArriveAsComposed) {
    ASSERT_TRUE(StartPeer());
    const struct {
        CallMail mail;
        QString subject;
        QString bodyStart;
    } cases[] = {
        {Mail("0312345678", "山田", "0501234567"), "着信連絡【山田】",
         "0501234567に着信しました。\r\n■発信元：0312345678\r\n山田/山田\r\n"},
        {Mail("0399999999", "", "0501234567"), "着信連絡【0399999999】",
         "0501234567に着信しました。\r\n■発信元：0399999999\r\n/\r\n"},
        {Mail("非通知着信", "", ""), "着信連絡【非通知着信】",
         "に着信しました。\r\n■発信元：非通知着信\r\n/\r\n"},
    };
    for (const auto& c : cases) {
        QString error;
        const QByteArray sent = ComposeCallMail(c.mail);
        ASSERT_TRUE(SendSmtpMessage(Settings(peer.port()), sent, &error)) << error.toStdString();
    }
    const QList<QByteArray> received = peer.messages();
    ASSERT_EQ(received.size(), 3);
    // The sends above ran one after the other, so received[i] belongs to cases[i].
    for (int i = 0; i < 3; ++i) {
        const ParsedMail mail = ParseMail(received[i]);
        EXPECT_EQ(mail.headers["Subject"], cases[i].subject);
        EXPECT_EQ(HeaderDifferences(mail, SampleMailHeaders()), QStringList());
        EXPECT_TRUE(mail.body.startsWith(cases[i].bodyStart)) << mail.body.toStdString();
        // The template ends without a line break. The line breaks after it and the closing program
        // line are added by ComposeCallMail, so they are checked apart from the template's text.
        EXPECT_TRUE(mail.body.endsWith("\r\n\r\n\r\n\r\n\r\n\r\nRingWatch Ver.0.1.0.0  (C)2026 "
                                       "BRINDLEAF\r\n"));
    }
    // Byte level: the body as sent is base64 of ISO-2022-JP (escape sequences, 7-bit only).
    const QByteArray raw = received[0];
    // The first empty line ends the headers, and the 4 skips its "\r\n\r\n".
    // QByteArray::fromBase64 skips characters outside the alphabet by default, so the wrapped
    // lines need no joining first.
    const QByteArray body = QByteArray::fromBase64(raw.mid(raw.indexOf("\r\n\r\n") + 4));
    // ESC $ B switches ISO-2022-JP to two-byte kanji. Its presence shows that the Japanese text
    // was really encoded that way and not sent as UTF-8, which would also break the 7-bit check
    // below.
    EXPECT_TRUE(body.contains("\x1b$B"));
    EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](char c) { return (c & 0x80) == 0; }));

    const QList<QJsonObject> events = peer.events();
    ASSERT_FALSE(events.isEmpty());
    // The peer records the login first and then the accepted message, so event 0 carries the
    // authentication and event 1 the envelope of the first mail.
    EXPECT_EQ(events[0]["auth"].toString(), "LOGIN");
    EXPECT_TRUE(events[0]["ok"].toBool());
    EXPECT_EQ(events[1]["rcpt_tos"].toArray().size(), 2);
}

TEST_F(Smtp, Failures) {
    ASSERT_TRUE(StartPeer());
    QString error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        SendSmtpMessage(Settings(peer.port(), "wrong"), "Subject: x\r\n\r\nx\r\n", &error));
    qInfo() << "wrong password refused after" << clock.elapsed() << "ms:" << error;
    clock.restart();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(peer.messages().isEmpty());

    SmtpSettings nobody = Settings(FreeUdpPort()); // no TCP listener there
    EXPECT_FALSE(SendSmtpMessage(nobody, "Subject: x\r\n\r\nx\r\n", &error));
    qInfo() << "closed port refused after" << clock.elapsed() << "ms:" << error;
}

TEST_F(Smtp, SilentServerTimesOut) {
    SmtpPeer::Options options;
    options.silent = true;
    ASSERT_TRUE(StartPeer(options));
    SmtpSettings s = Settings(peer.port());
    // Two seconds keep the test short. The limit below is far wider, so that a slow machine does
    // not fail it; what matters is that the send comes back at all.
    s.replyTimeoutSec = 2;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(SendSmtpMessage(s, "Subject: x\r\n\r\nx\r\n"));
    EXPECT_LT(clock.elapsed(), 20000) << "bounded wait";
}

// The owner giving up (the program ends) stops a send that waits for a silent server.
TEST_F(Smtp, StopFlagEndsTheWait) {
    SmtpPeer::Options options;
    options.silent = true;
    ASSERT_TRUE(StartPeer(options));
    SmtpSettings s = Settings(peer.port());
    s.replyTimeoutSec = 600; // only the flag can end it
    std::atomic<bool> stop{false};
    s.stop = &stop;
    // SendSmtpMessage blocks this thread, so the flag has to be set from another one, and it is
    // atomic because both threads use it. The 300 ms let the send get going before it is stopped.
    std::thread owner([&] {
        QThread::msleep(300);
        stop = true;
    });
    QString error;
    EXPECT_FALSE(SendSmtpMessage(s, "Subject: x\r\n\r\nx\r\n", &error));
    // The thread holds a reference to the local flag, and destroying a std::thread that is still
    // joinable terminates the program, so it is joined before the test can return.
    owner.join();
    // The reason must name the abort; a send that failed for another cause, such as a refused
    // connection, would not pass.
    EXPECT_TRUE(error.contains("abort", Qt::CaseInsensitive)) << error.toStdString();
}

TEST_F(Smtp, PasswordOnlyInsideStartTls) {
    QTemporaryDir dir;
    TestCa ca;
    QString error;
    ASSERT_TRUE(MakeTestCa(dir.path(), &ca, &error)) << error.toStdString();
    SmtpPeer::Options options;
    options.certFile = ca.certFile;
    options.keyFile = ca.keyFile;
    ASSERT_TRUE(StartPeer(options));

    SmtpSettings s = Settings(peer.port());
    s.server = "localhost";
    s.caFile = ca.caFile;
    ASSERT_TRUE(SendSmtpMessage(s, ComposeCallMail(Mail("0312345678", "山田", "3")), &error))
        << error.toStdString();
    const QList<QJsonObject> events = peer.events();
    // Guards the two index accesses below: the login comes first, then the message.
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events[0]["auth"].toString(), "LOGIN");
    EXPECT_TRUE(events[0]["tls"].toBool()) << "the password went inside TLS";
    EXPECT_TRUE(events[1]["tls"].toBool());

    // A certificate from an authority the client does not trust: nothing is sent, and the
    // client does not fall back to clear text.
    QTemporaryDir otherDir;
    TestCa other;
    ASSERT_TRUE(MakeTestCa(otherDir.path(), &other, &error)) << error.toStdString();
    s.caFile = other.caFile;
    EXPECT_FALSE(SendSmtpMessage(s, "Subject: x\r\n\r\nx\r\n", &error));
    // The same peer is still running, so the count of 1 is the mail sent above; the second attempt
    // added none.
    EXPECT_EQ(peer.messages().size(), 1);
}

// Servers that offer STARTTLS and refuse it, or offer AUTH PLAIN only: the password never goes
// in clear text, and PLAIN is used inside TLS.
TEST_F(Smtp, StartTlsRefusedOrPlainOnly) {
    QTemporaryDir dir;
    TestCa ca;
    QString error;
    ASSERT_TRUE(MakeTestCa(dir.path(), &ca, &error)) << error.toStdString();
    const struct {
        const char* name;
        bool refuseStartTls, plainOnly, sent;
        const char* auth; // the mechanism the server saw, empty: no AUTH at all
    } cases[] = {
        {"starttls refused", true, false, false, ""},
        {"plain only", false, true, true, "PLAIN"},
    };
    for (const auto& c : cases) {
        // A new server for each row, so that its messages and events are those of this row alone.
        SmtpPeer server;
        SmtpPeer::Options options;
        options.certFile = ca.certFile;
        options.keyFile = ca.keyFile;
        options.refuseStartTls = c.refuseStartTls;
        options.plainOnly = c.plainOnly;
        ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();
        SmtpSettings s = Settings(server.port());
        s.server = "localhost";
        s.caFile = ca.caFile;
        error.clear();
        EXPECT_EQ(SendSmtpMessage(s, "Subject: x\r\n\r\nx\r\n", &error), c.sent)
            << c.name << ": " << error.toStdString();
        EXPECT_EQ(server.messages().size(), c.sent ? 1 : 0) << c.name;
        // Stays empty when the server saw no login, which is what the row with the refused
        // STARTTLS expects: the client must give up before it offers the password.
        QString auth;
        for (const QJsonObject& event : server.events()) {
            if (event.contains("auth")) {
                auth = event["auth"].toString();
                EXPECT_TRUE(event["tls"].toBool()) << c.name << ": a password in clear text";
            }
        }
        EXPECT_EQ(auth, c.auth) << c.name;
        if (!c.sent) {
            // Ties the failure to the refused STARTTLS, since a wrong port or certificate would
            // also leave the mail unsent.
            EXPECT_TRUE(error.contains("STARTTLS")) << error.toStdString();
        }
    }
}

// The call handler with the e-mail action, through the real server.
class SmtpFromCalls : public ControllerFixture {
protected:
    // Called before Start() in these tests, so that the controller comes up with the mail action
    // already chosen. EventMode 2 is the e-mail; SilentServerHoldsUpNoCall later switches to 0,
    // the call file. The password goes through RegWriteProtected, unlike the other values.
    void UseMailAction(quint16 port) {
        RegWriteInteger("EventMode", 2);
        RegWriteString("SMTP_SERVER", "127.0.0.1");
        RegWriteString("SMTP_PORT", QString::number(port));
        RegWriteString("SMTP_ACCOUNT", "ringwatch");
        RegWriteProtected("SMTP_PASSWD", "mail-pw");
        RegWriteString("SMTP_EMAIL", "calls@example.com");
    }
    SmtpPeer peer;
};

TEST_F(SmtpFromCalls, CallBecomesMail) {
    REQUIRE_AIOSMTPD();
    QString error;
    ASSERT_TRUE(peer.Start({}, &error)) << error.toStdString();
    UseMailAction(peer.port());
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}, TextEncoding::Cp932));
    RingWatchController& c = Start();
    EXPECT_TRUE(Call("0312345678", "0501234567"));
    EXPECT_TRUE(Call("Anonymous"));
    // Mails leave on a worker, so the calls above return before they are sent. Nothing pending
    // says only that the queue is empty; the count of received mails below shows that both got
    // through.
    ASSERT_TRUE(WaitUntil([&] { return c.Mailer().Pending() == 0; }, 30000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    const QList<QByteArray> received = peer.messages();
    ASSERT_EQ(received.size(), 2) << "sent in the order of the calls";
    EXPECT_EQ(ParseMail(received[0]).headers["Subject"], "着信連絡【山田】");
    const ParsedMail withheld = ParseMail(received[1]);
    EXPECT_EQ(withheld.headers["Subject"], "着信連絡【非通知着信】");
    EXPECT_TRUE(withheld.body.startsWith("に着信しました。")) << "empty own number";
    EXPECT_TRUE(withheld.body.contains("■発信元：非通知着信"));
}

// The settings window's test mail is marked as one in its subject and first line: nobody reads
// it as a call from 9999999999.
TEST_F(SmtpFromCalls, TestMailIsMarkedSo) {
    REQUIRE_AIOSMTPD();
    QString error;
    ASSERT_TRUE(peer.Start({}, &error)) << error.toStdString();
    UseMailAction(peer.port());
    RingWatchController& c = Start();
    c.SendTestMail();
    ASSERT_TRUE(WaitUntil([&] { return c.Mailer().Pending() == 0; }, 30000));
    ASSERT_EQ(peer.messages().size(), 1);
    const ParsedMail mail = ParseMail(peer.messages()[0]);
    EXPECT_TRUE(mail.headers["Subject"].startsWith("【テスト】着信連絡【"))
        << mail.headers["Subject"].toStdString();
    EXPECT_TRUE(
        mail.body.startsWith("これは RingWatch のテストメールです（着信ではありません）。"));
    // The test mail reports its success to the user, whereas a call's mail that goes out stays
    // silent, as CallBecomesMail checks.
    EXPECT_EQ(messages, QStringList{"【 OK!! 】着信連絡メールを送信しました"});
}

// A server that accepts and never answers: the e-mail waits on its worker while the next
// call, a second later, is handled at once (its call file written while the send still waits).
TEST_F(SmtpFromCalls, SilentServerHoldsUpNoCall) {
    REQUIRE_AIOSMTPD();
    SmtpPeer::Options options;
    options.silent = true;
    QString error;
    ASSERT_TRUE(peer.Start(options, &error)) << error.toStdString();
    UseMailAction(peer.port());
    RingWatchController& c = Start();
    EXPECT_TRUE(Call("0312345678"));
    EXPECT_EQ(c.Mailer().Pending(), 1);

    // The second call comes from the router's syslog a second later, with the call-file
    // action chosen meanwhile.
    SpinEvents(1000);
    // The new mode applies to calls from here on. The mail already on its way is not withdrawn,
    // which the pending count below confirms.
    c.SetEventMode(0);
    UdpPeer syslog;
    syslog.sendTo(c.Syslog().Port(), "TEL[**/*] InComing Call from 0399999999");
    ASSERT_TRUE(WaitUntil([] { return QFile::exists("data.txt"); }, 5000))
        << "the second call waited for the first e-mail";
    EXPECT_EQ(c.Mailer().Pending(), 1) << "the first send still waits for the server";
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(c.Tray().Balloon().title, "0399999999");

    // Ending waits for it only so long, then gives it up and says so.
    c.options.mailGraceMs = 300;
    // Created before Quit(), so that a signal sent during the call would be recorded too and the
    // check after it means something.
    QSignalSpy finished(&c, &RingWatchController::finished);
    c.Quit();
    EXPECT_TRUE(finished.isEmpty()) << "the e-mail is still on its way";
    ASSERT_TRUE(finished.wait(10000));
    // The mail given up is reported while the controller is destroyed, so the log must be
    // listening before the reset.
    MessageLog log;
    controller.reset();
    EXPECT_EQ(log.matching("call e-mail for 0312345678 not sent").size(), 1)
        << log.messages().join('\n').toStdString();
}

// Ending right after a call: the call's e-mail still goes out before the program ends.
TEST_F(SmtpFromCalls, QuitLetsTheLastMailGoOut) {
    REQUIRE_AIOSMTPD();
    QString error;
    ASSERT_TRUE(peer.Start({}, &error)) << error.toStdString();
    UseMailAction(peer.port());
    RingWatchController& c = Start();
    QSignalSpy finished(&c, &RingWatchController::finished);
    EXPECT_TRUE(Call("0312345678"));
    EXPECT_TRUE(Call("0399999999"));
    c.Quit();
    // QSignalSpy::wait needs a signal that comes after it is called, so this also shows that
    // Quit() returned first and finished followed from the event loop.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.size(), 1);
    const QList<QByteArray> received = peer.messages();
    ASSERT_EQ(received.size(), 2);
    // The second mail is the second call's: leaving early keeps the order of the calls.
    EXPECT_EQ(ParseMail(received[1]).headers["Subject"], "着信連絡【0399999999】");
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
