// The syslog and relay listeners of a running controller (no window), over loopback sockets.
#include "common/textfile.h"
#include "testkit/messagelog.h"
#include "testkit/sipmessages.h"
#include "tests/support/controllerfixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QUdpSocket>
#include <functional>
#include <unistd.h>

namespace {

class Listeners : public ControllerFixture {
protected:
    QStringList Log() const { return controller->Calls().History().Lines(); }
    void SendSyslog(const QByteArray& bytes) { sender.sendTo(controller->Syslog().Port(), bytes); }
    void SendRelay(const QByteArray& bytes) {
        sender.sendTo(controller->options.ports.relay, bytes);
    }
    UdpPeer sender;
};

TEST_F(Listeners, SyslogLineBecomesACallWithoutRelayWhileNotLoggedIn) {
    RegWriteBool("HistoryFile", true);
    RingWatchController& c = Start();
    ASSERT_TRUE(c.Syslog().IsActive());
    EXPECT_TRUE(c.Relay().IsListening()) << "not logged in: the relay listener is on";
    SendSyslog("<13>Dec 17 10:00:00 router TEL[**/*] InComing Call from 0312345678");
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
    EXPECT_TRUE(Log()[0].endsWith(",0312345678"));
    // Had it relayed, its own relay listener would have logged the call a second time, before
    // a relay datagram sent now (both reach the same socket, in order).
    SendRelay("0399999999,");
    ASSERT_TRUE(WaitUntil([&] { return Log().last().endsWith(",0399999999"); }));
    EXPECT_EQ(Log().size(), 2);
}

TEST_F(Listeners, RelayDatagramsWhileNotLoggedIn) {
    RegWriteBool("HistoryFile", true);
    RegWriteInteger("EventMode", 2); // e-mail with [MyNo]: no server, so the failure box
    RegWriteString("SMTP_SERVER", "127.0.0.1");
    RegWriteString("SMTP_PORT", QString::number(FreeUdpPort()));
    RingWatchController& c = Start();
    SendRelay("0312345678,0501234567");
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
    EXPECT_TRUE(Log()[0].endsWith(",0312345678"));
    EXPECT_EQ(c.Tray().Balloon().toolTip, "0312345678");
    ASSERT_TRUE(WaitUntil([&] { return warnings.size() == 1; }, 20000)) << "the mail failed";
}

TEST_F(Listeners, BadDatagramsAreIgnoredAndListenersGoOn) {
    RegWriteBool("HistoryFile", true);
    Start();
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
    // The big line has the marker and a number field: one call; invalid UTF-8 was handled, and
    // what could not be decoded left out of the number like anything else a screen cannot show.
    EXPECT_FALSE(Log().join('\n').contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(Log().join('\n').contains(",0x"));
}

// Numbers from the LAN cannot forge lines: line breaks, separators and NUL inside a (quoted)
// number are dropped wherever the number is written — call log, call file, balloon.
TEST_F(Listeners, NumbersCannotForgeLines) {
    RegWriteBool("HistoryFile", true);
    RingWatchController& c = Start();
    const struct {
        bool syslog;
        QByteArray datagram;
        QString number;
    } cases[] = {
        {true, "TEL[**/*] InComing Call from \"0312\r\n99/01/01 00:00:00,0120FORGED\"",
         "031299/01/01 00:00:00,0120FORGED"},
        {false, "\"0355\r\n2\",x", "03552"}, // line 2 of the call file is the count
        {true,
         "TEL[**/*] InComing Call from 0366\xE2\x80\xA8"
         "0377\xE2\x80\xA9",
         "03660377"},
        {false,
         QByteArray("0388\0"
                    "0399,",
                    11),
         "03880399"},
        {true,
         "TEL[**/*] InComing Call from \"04\x1B[2J\x7F\xC2\x85"
         "00\"",
         "04[2J00"},
    };
    int calls = 0;
    for (const auto& k : cases) {
        if (k.syslog)
            SendSyslog(k.datagram);
        else
            SendRelay(k.datagram);
        ++calls;
        ASSERT_TRUE(WaitUntil([&] { return Log().size() == calls; })) << k.datagram.toStdString();
        EXPECT_TRUE(Log().last().endsWith("," + k.number)) << Log().last().toStdString();
        EXPECT_EQ(c.Tray().Balloon().toolTip, k.number);
        c.SettleFiles();
        TextFileContent file;
        ASSERT_TRUE(ReadTextFile("history.txt", &file));
        EXPECT_EQ(file.lines.size(), calls) << "one line a call, none forged";
        ASSERT_TRUE(ReadTextFile("data.txt", &file));
        EXPECT_EQ(file.lines, (QStringList{k.number, QString::number(calls)}));
    }
}

// A burst while the program is busy: the socket holds thousands of datagrams (the system's
// default held about 260), and what the system dropped all the same is counted and said.
TEST_F(Listeners, BurstIsBufferedAndDropsAreCounted) {
    RingWatchController& c = Start();
    QSignalSpy received(&c.Syslog().Listener(), &UdpListener::received);
    MessageLog log;
    const int burst = 20000;
    for (int i = 0; i < burst; ++i) // no event processing meanwhile: the program is "busy"
        SendSyslog(QByteArray("<13>Dec 17 10:00:00 router TEL[**/*] status line ") +
                   QByteArray::number(i));
    ASSERT_TRUE(WaitUntil([&] { return !log.matching("dropped by the system").isEmpty(); }, 10000))
        << received.size() << " received";
    const QString said = log.matching("dropped by the system").first();
    const qint64 dropped = said.section("syslog: ", 1).section(' ', 0, 0).toLongLong();
    QFile limit("/proc/sys/net/core/rmem_max");
    const bool wide = ::geteuid() == 0 || (limit.open(QIODevice::ReadOnly) &&
                                           limit.readAll().trimmed().toLongLong() >= (4 << 20));
    if (wide) { // else the system caps the buffer below what was asked
        EXPECT_GT(received.size(), 2000) << "a wide buffer";
    }
    EXPECT_EQ(received.size() + dropped, burst) << said.toStdString();
    EXPECT_EQ(log.matching("dropped by the system").size(), 1) << "said once for the burst";
}

// The same for the SIP socket: a flood from the LAN that the system could not hold is counted
// and said once, under SIP's own name.
TEST_F(Listeners, SipBurstDropsAreCountedToo) {
    RingWatchController& c = Start();
    c.LogIn(); // the SIP socket listens from the first attempt on
    const quint16 port = c.Registration().Sip().Transport().ListenPort();
    ASSERT_TRUE(WaitUntil([&] { return c.Registration().Sip().Transport().IsListening(); }));
    int received = 0;
    QObject::connect(&c.Registration().Sip().Transport(), &SipTransport::traffic,
                     [&received](const QString&, bool sent) { received += !sent; });
    MessageLog log;
    const int burst = 20000;
    for (int i = 0; i < burst; ++i) // no event processing meanwhile: the program is "busy"
        sender.sendTo(port, "SIP/2.0 180 not a reply of ours " + QByteArray::number(i));
    ASSERT_TRUE(
        WaitUntil([&] { return !log.matching("SIP: ").filter("dropped").isEmpty(); }, 10000))
        << received << " received";
    const QString said = log.matching("dropped by the system").first();
    const qint64 dropped = said.section("SIP: ", 1).section(' ', 0, 0).toLongLong();
    EXPECT_GT(dropped, 0);
    ASSERT_TRUE(WaitUntil([&] { return received + dropped >= burst; }));
    EXPECT_EQ(received + dropped, burst) << said.toStdString();
    EXPECT_EQ(log.matching("dropped by the system").size(), 1) << "said once for the burst";
}

// Logged in: calls from SIP and syslog are relayed; the relay listener is off.
TEST_F(Listeners, LoggedInRelaysSipAndSyslogCalls) {
    relayPort = FreeUdpPort();
    RegWriteBool("AutoConnect", true);
    RegWriteBool("HistoryFile", true);
    RingWatchController& c = Start();
    CompleteLogin();
    EXPECT_FALSE(c.Relay().IsListening());
    UdpPeer observer(relayPort); // the relay port is free while logged in
    ASSERT_TRUE(observer.bound());

    SendSyslog("TEL[**/*] InComing Call from 0312345678");
    EXPECT_EQ(observer.receive(), "0312345678,");

    UdpPeer routerSide;
    routerSide.sendTo(c.Registration().Sip().Transport().ListenPort(),
                      sample::RouterInvite("\"0322222222\" <sip:x@h>").toUtf8());
    EXPECT_EQ(observer.receive(), "0322222222,0501234567");
    EXPECT_EQ(Log().size(), 2);

    // A relay datagram reaches nobody here: the logged-in monitor does not listen.
    routerSide.sendTo(relayPort, "0399999999,");
    EXPECT_EQ(observer.receive(), "0399999999,") << "the observer got it, RingWatch did not";
    SpinEvents(100);
    EXPECT_EQ(Log().size(), 2);

    // A call log that cannot be written does not hold the relay back ...
    QFile::remove("history.txt");
    QDir().mkdir("history.txt");
    SendSyslog("TEL[**/*] InComing Call from 0344444444");
    EXPECT_EQ(observer.receive(), "0344444444,");
    // ... but a call whose action failed is not relayed.
    QFile::remove("data.txt");
    QDir().mkdir("data.txt");
    SendSyslog("TEL[**/*] InComing Call from 0355555555");
    EXPECT_TRUE(observer.silent(300));
}

TEST_F(Listeners, PortThatCannotBeBoundLeavesTheProgramRunning) {
    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 0));
    RingWatchController& c = Make();
    c.options.ports.syslog = squatter.localPort();
    Begin();
    EXPECT_FALSE(c.Syslog().IsActive());
    EXPECT_TRUE(c.ListenerProblem().startsWith("受信できません: syslog"));
    EXPECT_EQ(statuses, QStringList{c.ListenerProblem()}) << "the status bar says it";
    EXPECT_TRUE(c.Relay().IsListening()) << "the rest goes on";
}

} // namespace

namespace {

// address.lst replaced while RingWatch runs (PhonebookPull writes a new one, an editor saves
// over it, or it is removed and written again), or written when there was none, is read at the
// next call: no restart needed. A link to a book is followed, also when it is pointed elsewhere.
TEST_F(Listeners, ChangedAddressBookIsReadAtTheNextCall) {
    RegWriteBool("HistoryFile", true);
    RingWatchController& c = Start();
    const auto book = [](const QString& path, const char* name) {
        return WriteTextFile(path, {"0312345678," + QString::fromUtf8(name)}, TextEncoding::Cp932);
    };
    const auto link = [](const QString& target) {
        // Pointed elsewhere in one step, as ln -sf --no-target-directory would not guarantee.
        QFile::remove("address.lst.link");
        return QFile::link(target, "address.lst.link") &&
               ::rename("address.lst.link", "address.lst") == 0;
    };
    const struct {
        const char* how;
        std::function<bool()> change;
        QString name;
    } steps[] = {
        {"none yet", [] { return true; }, ""},
        {"written", [&] { return book("address.lst", "山田"); }, "山田"},
        {"as it was", [] { return true; }, "山田"},
        {"replaced by rename", [&] { return book("address.lst", "佐藤"); }, "佐藤"},
        {"written over in place, same size",
         [] {
             QFile file("address.lst");
             return file.open(QIODevice::ReadWrite) && file.seek(11) &&
                    file.write(EncodeTextFile({"鈴木"}, TextEncoding::Cp932).left(4)) == 4;
         },
         "鈴木"},
        {"removed and written again",
         [&] { return QFile::remove("address.lst") && book("address.lst", "高橋"); }, "高橋"},
        {"made a link to another book",
         [&] { return book("other.lst", "伊藤") && link("other.lst"); }, "伊藤"},
        {"the link pointed to a third book",
         [&] { return book("third.lst", "渡辺") && link("third.lst"); }, "渡辺"},
        {"the linked book replaced", [&] { return book("third.lst", "中村"); }, "中村"},
    };
    int calls = 0;
    for (const auto& step : steps) {
        ASSERT_TRUE(step.change()) << step.how;
        SendSyslog("TEL[**/*] InComing Call from 0312345678");
        ++calls;
        ASSERT_TRUE(WaitUntil([&] { return Log().size() == calls; })) << step.how;
        EXPECT_EQ(c.Tray().Balloon().title, step.name.isEmpty() ? "0312345678" : step.name)
            << step.how;
        EXPECT_EQ(c.Calls().GetUserName("0312345678"), step.name) << step.how;
    }
}

} // namespace

namespace {

// The call file is what other programs wait for: when the call is first shown (the balloon,
// the notification), the file already holds that call.
TEST_F(Listeners, CallFileIsInPlaceBeforeTheCallIsShown) {
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}));
    RingWatchController& c = Start();
    QStringList atArrival;
    QObject::connect(&c.Tray(), &TrayState::balloonShown, [&] {
        TextFileContent file;
        atArrival.append(ReadTextFile("data.txt", &file) ? file.lines.join('|') : "(none)");
    });
    SendSyslog("TEL[**/*] InComing Call from 0312345678");
    SendSyslog("TEL[**/*] InComing Call from 0399999999");
    ASSERT_TRUE(WaitUntil([&] { return atArrival.size() == 2; }));
    EXPECT_EQ(atArrival, (QStringList{"山田|1", "0399999999|2"}));
}

} // namespace
