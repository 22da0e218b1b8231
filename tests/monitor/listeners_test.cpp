#include "monitor/calls/calllisteners.h"
#include "monitor/shell/trayicon.h"
#include "probe/probeform.h"
#include "tests/support/formfixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

namespace {

class Listeners : public FormFixture {
protected:
    QStringList Log() const { return SplitTextLines(form->History->toPlainText()); }
    void SendSyslog(const QByteArray& bytes) {
        sender.sendTo(form->listeners->SyslogPort(), bytes);
    }
    void SendRelay(const QByteArray& bytes) { sender.sendTo(form->relayPort, bytes); }
    UdpPeer sender;
};

TEST_F(Listeners, SyslogLineBecomesACallWithoutRelayWhileNotLoggedIn) {
    RegWriteBool("HistoryFile", true);
    TMainForm& f = Create();
    ASSERT_TRUE(f.listeners->SyslogActive());
    EXPECT_TRUE(f.listeners->RelayActive()) << "not logged in: the relay listener is on";
    SendSyslog("<13>Dec 17 10:00:00 router TEL[**/*] InComing Call from 0312345678");
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
    EXPECT_TRUE(Log()[0].endsWith(",0312345678"));
    // Had it relayed, its own relay listener would have logged the call a second time.
    SpinEvents(200);
    EXPECT_EQ(Log().size(), 1);
}

TEST_F(Listeners, RelayDatagramsWhileNotLoggedIn) {
    RegWriteBool("HistoryFile", true);
    RegWriteInteger("EventMode", 2); // e-mail with [MyNo]: no server, so the failure box
    RegWriteString("SMTP_SERVER", "127.0.0.1");
    RegWriteString("SMTP_PORT", QString::number(FreeUdpPort()));
    TMainForm& f = Create();
    SendRelay("0312345678,0501234567");
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
    EXPECT_TRUE(Log()[0].endsWith(",0312345678"));
    EXPECT_EQ(f.TrayIcon1->toolTip(), "0312345678");
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(Listeners, BadDatagramsAreIgnoredAndListenersGoOn) {
    RegWriteBool("HistoryFile", true);
    Create();
    QByteArray big(65507, 'x');
    big.replace(0, 22, "InComing Call from 0x ");
    QByteArray garbage;
    for (int i = 0; i < 2048; ++i)
        garbage.append(char((i * 131) & 0xFF));
    for (const QByteArray& bad :
         {QByteArray(), big, garbage, QByteArray("TEL[**/*] InComing Call from "),
          QByteArray("no marker at all"), QByteArray("InComing Call from \xE5\xB1")}) {
        SendSyslog(bad);
        SendRelay(bad.left(1000).replace(',', ' ').replace(' ', 'x'));
    }
    SendSyslog("TEL[**/*] InComing Call from 0399999999");
    // (Garbage with control characters may read as a relay datagram of several fields and be
    // handled as a call too: the good line is somewhere in the log, not necessarily last.)
    ASSERT_TRUE(WaitUntil([&] { return Log().join('\n').contains(",0399999999"); }));
    // The big line has the marker and a number field: one call; invalid UTF-8 was decoded with
    // a replacement character and handled.
    EXPECT_TRUE(Log().join('\n').contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(Log().join('\n').contains(",0x"));
}

// Logged in: calls from SIP and syslog are relayed; the relay listener is off.
TEST_F(Listeners, LoggedInRelaysSipAndSyslogCalls) {
    relayPort = FreeUdpPort();
    RegWriteBool("AutoConnect", true);
    RegWriteBool("HistoryFile", true);
    TMainForm& f = Create();
    CompleteLogin();
    EXPECT_FALSE(f.listeners->RelayActive());
    UdpPeer observer(relayPort); // the relay port is free while logged in
    ASSERT_TRUE(observer.bound());

    SendSyslog("TEL[**/*] InComing Call from 0312345678");
    EXPECT_EQ(observer.receive(), "0312345678,");

    UdpPeer routerSide;
    routerSide.sendTo(f.sip->ListenPort(),
                      "INVITE sip:3@127.0.0.1 SIP/2.0\r\nFrom: \"0322222222\" <sip:x@h>;tag=1\r\n"
                      "To: \"0501234567\" <sip:3@h>\r\n\r\n");
    EXPECT_EQ(observer.receive(), "0322222222,0501234567");
    EXPECT_EQ(Log().size(), 2);

    // A relay datagram reaches nobody here: the logged-in monitor does not listen.
    routerSide.sendTo(relayPort, "0399999999,");
    EXPECT_EQ(observer.receive(), "0399999999,") << "the observer got it, the window did not";
    SpinEvents(100);
    EXPECT_EQ(Log().size(), 2);

    // A call whose handling failed is not relayed.
    QFile::remove("history.txt");
    QDir().mkdir("history.txt");
    SendSyslog("TEL[**/*] InComing Call from 0344444444");
    EXPECT_TRUE(observer.silent(300));
}

TEST_F(Listeners, PortThatCannotBeBoundLeavesTheProgramRunning) {
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 0));
    form = std::make_unique<TMainForm>();
    form->syslogPort = squatter.localPort();
    form->relayPort = FreeUdpPort();
    form->relayAddress = QHostAddress::LocalHost;
    form->sipListenPort = 0;
    form->FormCreate({"RingWatch"});
    EXPECT_FALSE(form->listeners->SyslogActive());
    EXPECT_TRUE(form->StatusBar1->currentMessage().startsWith("受信できません: syslog"));
    EXPECT_TRUE(form->listeners->RelayActive()) << "the rest goes on";
}

TEST_F(Listeners, CallProbeLineReachesTheListener) {
    RegWriteBool("HistoryFile", true);
    TMainForm& f = Create();
    callprobe::TForm1 probe;
    QStringList probeErrors;
    probe.showError = [&](const QString& text) { probeErrors.append(text); };
    probe.target = QHostAddress::LocalHost;
    probe.targetPort = f.listeners->SyslogPort();
    EXPECT_EQ(probe.windowTitle(), "CallProbe(Syslog着信)");
    EXPECT_EQ(probe.size(), QSize(357, 296));
    EXPECT_TRUE(probe.incoming->isChecked());

    probe.Edit2->setText("  0312345678 ");
    probe.Button1Click();
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
    EXPECT_TRUE(Log()[0].endsWith(",0312345678"));

    probe.outgoing->setChecked(true);
    probe.Button1Click(); // reaches the listener, which ignores it
    SpinEvents(200);
    EXPECT_EQ(Log().size(), 1);
    EXPECT_TRUE(probeErrors.isEmpty());
}

TEST(CallProbe, ExactBytesAndSocketErrors) {
    UdpPeer monitor;
    callprobe::TForm1 probe;
    QStringList errors;
    probe.showError = [&](const QString& text) { errors.append(text); };
    probe.target = QHostAddress::LocalHost;
    probe.targetPort = monitor.port();
    probe.Edit1->setText("not a host name at all");
    probe.Edit2->setText("0312345678");
    probe.Button1Click();
    EXPECT_EQ(monitor.receive(), "TEL[**/*] InComing Call from 0312345678");
    probe.outgoing->setChecked(true);
    probe.Button1Click();
    EXPECT_EQ(monitor.receive(), "TEL[**/*] OutGoing Call for 0312345678");

    probe.targetPort = 0; // no such port: the send fails
    probe.Button1Click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(probe.Button1->isEnabled()) << "the window stays usable";
}

} // namespace
