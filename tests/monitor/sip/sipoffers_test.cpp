// The router's call offers through the client's socket: one call event per offer, whatever
// the router repeats, and nothing but an INVITE makes a call.
#include "tests/monitor/sip/sipclientfixture.h"

#include <QByteArray>
#include <algorithm>

namespace {

class SipOffersTest : public SipClientTest {};

// One event per offer, also when two calls ring at once and the router repeats both.
TEST_F(SipOffersTest, OneCallEventPerOffer) {
    const QString a =
        Invite("\"0312345678\" <sip:0312345678@192.168.1.1>", "\"0501234567\" <sip:3@192.168.1.1>");
    const QString b = Invite("\"Anonymous\" <sip:anonymous@anonymous.invalid>", "<sip:3@x>", "b2");
    for (int repeat = 0; repeat < 8; ++repeat) {
        Deliver(a);
        Deliver(b);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(QString("0312345678"), QString("0501234567")));
    EXPECT_EQ(calls[1], std::make_pair(QString("Anonymous"), QString("3")));
}

TEST_F(SipOffersTest, RepeatAfterRestartIsNoNewCall) {
    const QString a = Invite("\"0312345678\" <sip:0312345678@h>", "\"3\" <sip:3@h>");
    Deliver(a);
    client.reset();
    SipClient restarted(memory); // the memory outlives the client, as the settings do
    Watch(restarted);
    restarted.Transport().SIP_UDPSVUDPRead(a);
    EXPECT_EQ(calls.size(), 1u);
}

// Headers in any case and compact form, folded lines joined; only INVITE offers a call.
TEST_F(SipOffersTest, HeaderRules) {
    Deliver(
        "INVITE sip:3@h SIP/2.0\r\nf: \"0399999999\"\r\n <sip:x@h>;tag=1\r\nt: \"3\" <sip:3@h>\r\n"
        "i: c1@h\r\nCSEQ: 1 INVITE\r\nReply-To: \"9\"\r\n\r\n");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(QString("0399999999"), QString("3")));

    Deliver("INVITE sip:3@h SIP/2.0\r\nFROM: <sip:0311@h>\r\nFrom: \"2nd\"\r\nTo: <sip:3@h>\r\n"
            "Call-ID: c2@h\r\nCSeq: 1 INVITE\r\n\r\n");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair(QString("0311"), QString("3"))) << "the first From counts";

    Deliver("INVITE sip:3@h SIP/2.0\r\nTo: <sip:3@h>\r\nCall-ID: c3@h\r\n\r\n");
    EXPECT_EQ(calls.size(), 2u) << "no From: no call";
}

TEST_F(SipOffersTest, OnlyInviteOffersACall) {
    LoginTo(SipRegistration::kDone);
    const QString from = "From: \"0311111111\" <sip:0311111111@h>;tag=1\r\nTo: \"3\" <sip:3@h>\r\n";
    for (const QString& request : QStringList{
             "INFO sip:3@h SIP/2.0\r\n" + from + "Call-ID: i1\r\nCSeq: 1 INFO\r\n\r\n",
             "SUBSCRIBE sip:3@h SIP/2.0\r\n" + from + "Call-ID: s1\r\nCSeq: 1 SUBSCRIBE\r\n\r\n",
             "CANCEL sip:3@h SIP/2.0\r\n" + from + "\r\n", "BYE sip:3@h SIP/2.0\r\n\r\n",
             "ACK sip:3@h SIP/2.0\r\n\r\n", "OPTIONS sip:3@h SIP/2.0\r\n\r\n",
             "NOTIFY sip:3@h SIP/2.0\r\n" + from + "\r\n",
             "invite sip:3@h SIP/2.0\r\n" + from + "\r\n",
             "SIP/2.0 200 OK\r\n" + from + "CSeq: 2 REGISTER\r\n\r\n"})
        Deliver(request);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Reg().IsConnected());
    EXPECT_TRUE(router.silent(50)) << "requests are never answered";
}

// Bad datagrams over the real socket: none stops the listener, the next offer is handled.
TEST_F(SipOffersTest, BadInputNeverStopsTheListener) {
    LoginTo(SipRegistration::kDone);
    UdpPeer sender;
    QByteArray big(65507, 'x');
    big.replace(0, 7, "INVITE ");
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) & 0xFF));
    const QByteArray bad[] = {QByteArray(), big, garbage, QByteArray("S\xFF\xFE\x00\x01", 5),
                              QByteArray("INVITE x SIP/2.0\r\nFrom: \"\xE5\xB1\"\r\n")};
    for (const QByteArray& datagram : bad)
        sender.sendTo(client->Transport().ListenPort(), datagram);
    sender.sendTo(client->Transport().ListenPort(),
                  Invite("\"0355555555\" <sip:x@h>", "\"3\" <sip:3@h>", "z").toUtf8());
    ASSERT_TRUE(WaitUntil([&] { return !calls.empty() && calls.back().first == "0355555555"; }));
    // The invalid UTF-8 name arrived with a replacement character.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const auto& call) {
        return call.first.contains(QChar::ReplacementCharacter);
    }));
}

TEST_F(SipOffersTest, DatagramsAreHandledInArrivalOrder) {
    LoginTo(SipRegistration::kDone);
    UdpPeer sender;
    constexpr int kCount = 1000;
    for (int i = 0; i < kCount; ++i)
        sender.sendTo(
            client->Transport().ListenPort(),
            Invite(QString("\"%1\" <sip:x@h>").arg(i), "\"3\" <sip:3@h>", QString("call%1").arg(i))
                .toUtf8());
    ASSERT_TRUE(WaitUntil([&] { return calls.size() == size_t(kCount); }, 30000))
        << calls.size() << " of " << kCount;
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(calls[i].first, QString::number(i));
}

} // namespace
