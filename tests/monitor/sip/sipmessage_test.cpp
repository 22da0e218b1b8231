#include "monitor/sip/sipmessage.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(SipMessage, StartLines) {
    const SipMessage ok = ParseSipMessage("SIP/2.0 200 OK\r\nCSeq: 7 REGISTER\r\n\r\n");
    EXPECT_TRUE(ok.isResponse);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.CSeqNumber(), 7);
    EXPECT_EQ(ok.CSeqMethod(), "REGISTER");
    const SipMessage invite = ParseSipMessage("INVITE sip:3@h SIP/2.0\r\n\r\n");
    EXPECT_TRUE(invite.isRequest);
    EXPECT_EQ(invite.method, "INVITE");
    EXPECT_EQ(invite.requestUri, "sip:3@h");
    for (const char* neither : {"", "SIP/2.0 abc\r\n", "SIP/2.0 99 x", "SIP/2.0 700 x"}) {
        const SipMessage m = ParseSipMessage(neither);
        EXPECT_FALSE(m.isRequest || m.isResponse) << neither;
    }
    EXPECT_FALSE(ParseSipMessage("SUBSCRIBE sip:3@h SIP/2.0").isResponse);
}

// Header names in any case and in compact form; folded lines joined; the body not read.
TEST(SipMessage, HeadersInEveryForm) {
    const SipMessage m = ParseSipMessage("INVITE sip:3@h SIP/2.0\r\n"
                                         "f: \"0312345678\"\r\n"
                                         " <sip:0312345678@h>;tag=1\r\n"
                                         "TO: <sip:3@h>\r\n"
                                         "i: abc@h\r\n"
                                         "cseq: 2 INVITE\r\n"
                                         "Www-Authenticate: Digest x\r\n"
                                         "\r\n"
                                         "From: in the body\r\n");
    EXPECT_EQ(m.Header("From"), "\"0312345678\" <sip:0312345678@h>;tag=1");
    EXPECT_EQ(m.Header("to"), "<sip:3@h>");
    EXPECT_EQ(m.Header("Call-ID"), "abc@h");
    EXPECT_EQ(m.Header("i"), "abc@h");
    EXPECT_EQ(m.CSeqNumber(), 2);
    EXPECT_EQ(m.Header("WWW-Authenticate"), "Digest x");
    EXPECT_EQ(m.Headers("From").size(), 1);
    EXPECT_FALSE(m.Has("Contact"));
}

// The headers are read in place: the message keeps the text they come from, whatever becomes
// of the caller's string, and a copy outlives the message it was made from (a fault here is
// a read of freed memory, which the sanitizer build reports).
TEST(SipMessage, OutlivesTheTextItWasReadFrom) {
    std::optional<SipMessage> copy;
    {
        QString text = QString::fromUtf8("INVITE sip:3@h SIP/2.0\r\n"
                                         "From: \"0312345678\"\r\n"
                                         "\t<sip:0312345678@h>;tag=1\r\n"
                                         "X-Own: 山田\r\n"
                                         "i: abc@h\r\n"
                                         "CSeq: 12 INVITE\r\n\r\n");
        const SipMessage message = ParseSipMessage(text);
        text.fill(u'x'); // the caller's string changed
        text.clear();
        copy = message;
    }
    const SipMessage again = *copy;
    copy.reset();
    EXPECT_EQ(again.Header("From"), "\"0312345678\" <sip:0312345678@h>;tag=1");
    EXPECT_EQ(again.Header("x-own"), "山田");
    EXPECT_EQ(again.Header("Call-ID"), "abc@h");
    EXPECT_EQ(again.CSeqNumber(), 12);
    EXPECT_EQ(again.CSeqMethod(), "INVITE");
}

// The caller's number in every form a From header takes.
TEST(PartyNumber, EveryForm) {
    const struct {
        const char* value;
        const char* number;
    } cases[] = {
        {"\"0312345678\" <sip:0312345678@192.168.1.1>;tag=1", "0312345678"}, // the router's
        {"\"Anonymous\" <sip:anonymous@anonymous.invalid>;tag=1", "Anonymous"},
        {"<sip:0312345678@192.168.1.1>;tag=1", "0312345678"},
        {"<tel:+81312345678>;tag=1", "+81312345678"},
        {"<tel:0312345678;phone-context=example.jp>", "0312345678"},
        {"sip:0312345678@192.168.1.1;tag=1", "0312345678"},
        {"\"0312345678\"<sip:0312345678@h>;tag=1", "0312345678"},
        {"\"山田 太郎\" <sip:0312345678@h>;tag=1", "0312345678"},
        {"Yamada <sips:0312345678@h>", "0312345678"},
        {"0312345678 <sip:x@h>", "0312345678"},
        {"\"*1#2\" <sip:x@h>", "*1#2"},
        {"<sip:anonymous@anonymous.invalid>", "Anonymous"},
        {"\"Private\" <sip:Anonymous@h>", "Anonymous"},
        {"<sip:h>", ""},
        {"\"山田\"", "山田"},                          // no address at all: what there is
        {"\"0312345678", "0312345678"},                // the quote never closed
        {"\"03\\\"12\" <sip:x@h>", "x"},               // a quoted pair in the name
        {"<sip:0312345678@h", "0312345678"},           // the bracket never closed
        {"  sip:0312345678@h ; tag=1 ", "0312345678"}, // bare, spaces around
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PartyNumber(QString::fromUtf8(c.value)), QString::fromUtf8(c.number)) << c.value;
}

TEST(PartyNumber, TelephoneNumbers) {
    EXPECT_TRUE(IsTelephoneNumber("0312345678"));
    EXPECT_TRUE(IsTelephoneNumber("+81312345678"));
    EXPECT_FALSE(IsTelephoneNumber(""));
    EXPECT_FALSE(IsTelephoneNumber("03-1234-5678"));
    EXPECT_FALSE(IsTelephoneNumber("Anonymous"));
}

} // namespace
