/*
 * Compares the REGISTER and OPTIONS requests and the Authorization value with the exact text
 * expected. A REGISTER starts as a list of template lines with placeholders in 【】;
 * FillPlaceholders replaces them one after another from the values, adds credentials if given, and
 * joins the lines with CRLF. Because the replacements run in sequence over the same text, their
 * order is visible in the result and is tested too. Most tests start from Values() and change only
 * what they are about.
 */
#include "monitor/sip/sipdigest.h"
#include "monitor/sip/siprequest.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Returns a new object at each call, so a test may change its copy freely. The tag and cseq also
// form the Via branch: 123456 and 1 give z9hG4bK1234561.
SipRequestValues Values() {
    SipRequestValues v;
    v.server = "192.168.1.1";
    v.client = "192.168.1.20";
    v.callId = "0123456789ABCDEF0123456789ABCDEF";
    v.tag = "123456";
    v.extension = "3";
    v.agent = "RingWatch/1.21.6.15 2026 BRINDLEAF";
    v.cseq = 1;
    return v;
}

const char* const kAllow =
    "Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, REFER, MESSAGE, "
    "OPTIONS\r\n";

// The line order, the blanks and the three line ends after Content-Length all count here.
TEST(RegisterRequest, RegistrationByteForByte) {
    const QString expected =
        QString::fromUtf8("REGISTER sip:192.168.1.1 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP 192.168.1.20:5983;rport;branch=z9hG4bK1234561\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: \"3\" <sip:3@192.168.1.1>;tag=123456\r\n"
                          "To: \"3\" <sip:3@192.168.1.1>\r\n"
                          "Call-ID: 0123456789ABCDEF0123456789ABCDEF@192.168.1.20\r\n"
                          "CSeq: 1 REGISTER\r\n"
                          "User-Agent: RingWatch/1.21.6.15 2026 BRINDLEAF\r\n"
                          "Contact: \"3\" <sip:3@192.168.1.20:5983;ob>;expires=3600\r\n"
                          "Expire: 3600\r\n") +
        kAllow + "Content-Length: 0\r\n\r\n\r\n";
    EXPECT_EQ(FillPlaceholders(RegisterTemplate(RegisterKind::Register), Values()), expected);
}

TEST(RegisterRequest, DeregistrationWithCredentials) {
    SipRequestValues v = Values();
    v.cseq = 4;
    const QString text =
        FillPlaceholders(RegisterTemplate(RegisterKind::UnregisterAuth), v, QString("Digest x"));
    const QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.size(), 16); // 13 lines, two empty ones, and the empty rest after the last
    // The branch ends in 4 because cseq is 4: a new request needs a new branch, or it would pass
    // for a repeat of the earlier one.
    EXPECT_EQ(lines[1], "Via: SIP/2.0/UDP 192.168.1.20:5983;rport;branch=z9hG4bK1234564");
    EXPECT_EQ(lines[6], "CSeq: 4 REGISTER");
    // The kind of template sets this lifetime and the one in the Expire line to 0; with
    // RegisterKind::Register both are 3600.
    EXPECT_EQ(lines[8], "Contact: \"3\" <sip:3@192.168.1.20:5983;ob>;expires=0");
    EXPECT_EQ(lines[9], "Authorization: Digest x");
    EXPECT_EQ(lines[10], "Expire: 0");
    EXPECT_EQ(lines[12], "Content-Length: 0");
    EXPECT_TRUE(text.endsWith("Content-Length: 0\r\n\r\n\r\n"));
}

TEST(RegisterRequest, TemplatesDifferOnlyWhereTheyShould) {
    const QStringList reg = RegisterTemplate(RegisterKind::Register);
    const QStringList regAuth = RegisterTemplate(RegisterKind::RegisterAuth);
    const QStringList unreg = RegisterTemplate(RegisterKind::Unregister);
    // Twelve lines of text and two empty ones. Each entry is followed by CRLF, which gives the
    // three line ends that close the request.
    EXPECT_EQ(reg.size(), 14);
    EXPECT_EQ(regAuth.size(), 15);
    EXPECT_EQ(unreg.size(), 14);
    EXPECT_FALSE(reg.join('\n').contains("Authorization"));
    QStringList withoutAuth = regAuth;
    // Index 9 is the credentials line, between Contact and Expire. With it gone the two templates
    // must be equal, so a line changed in one has to be changed in the other.
    withoutAuth.removeAt(9);
    EXPECT_EQ(withoutAuth, reg);
}

// A placeholder typed into a value is replaced only by the steps after that value's own.
TEST(RegisterRequest, PlaceholderOrderQuirks) {
    // The extension goes in after the tag step and before the cseq step, so of the placeholders
    // typed here 【CSEQ_NO】 turns into 7 while 【TAG】 stays. 【Authorization】 stays as well, since no
    // credentials are passed.
    SipRequestValues v = Values();
    v.cseq = 7;
    v.extension = "【CSEQ_NO】【TAG】【Authorization】";
    const QString text = FillPlaceholders(RegisterTemplate(RegisterKind::Register), v);
    EXPECT_TRUE(text.contains("From: \"7【TAG】【Authorization】\"")) << text.toStdString();

    // With credentials passed, their step runs after the extension's and fills the typed
    // placeholder too.
    v.extension = "【Authorization】";
    EXPECT_TRUE(FillPlaceholders(RegisterTemplate(RegisterKind::RegisterAuth), v, QString("A"))
                    .contains("From: \"A\""));
}

TEST(RegisterRequest, EmptyExtensionIsNotChecked) {
    SipRequestValues v = Values();
    v.extension.clear();
    const QString text = FillPlaceholders(RegisterTemplate(RegisterKind::Register), v);
    EXPECT_TRUE(text.contains("From: \"\" <sip:@192.168.1.1>;tag=123456\r\n"));
}

const QString kCnonce = "0a4f113b0a4f113b0a4f113b0a4f113b";

// The parts cnonce, qop and nc appear together, and only when a qop is given; the tests without
// one leave the last two arguments out.
TEST(Authorization, WithQop) {
    EXPECT_EQ(BuildAuthorization("0003", "r", "n", "sip:192.168.1.1", "resp", QString("op"), "auth",
                                 kCnonce, "00000002"),
              "Digest username=\"0003\", realm=\"r\", nonce=\"n\", uri=\"sip:192.168.1.1\", "
              "response=\"resp\", opaque=\"op\", algorithm=MD5, cnonce=\"" +
                  kCnonce + "\", qop=auth, nc=00000002");
}

// opaque only when the challenge offered one (an empty one is offered too).
TEST(Authorization, WithoutQopAndWithEmptyPieces) {
    EXPECT_EQ(BuildAuthorization("0003", "r", "n", "sip:h", "resp", std::nullopt, ""),
              "Digest username=\"0003\", realm=\"r\", nonce=\"n\", uri=\"sip:h\", "
              "response=\"resp\", algorithm=MD5");
    EXPECT_EQ(BuildAuthorization("0003", "r", "n", "sip:h", "resp", QString(""), ""),
              "Digest username=\"0003\", realm=\"r\", nonce=\"n\", uri=\"sip:h\", "
              "response=\"resp\", opaque=\"\", algorithm=MD5");
    // For user, nonce, URI and response an empty string means absent, and the name goes with the
    // value. Opaque needs an optional instead, because there empty and absent differ.
    EXPECT_EQ(BuildAuthorization("", "r", "", "", "", std::nullopt, ""),
              "Digest, realm=\"r\", algorithm=MD5");
}

TEST(Authorization, PlaceholderInAValueFollowsTheOrder) {
    // 【realm】 typed into the user ID is replaced by the realm step, which comes later.
    EXPECT_TRUE(BuildAuthorization("u【realm】", "r", "n", "sip:h", "x", std::nullopt, "")
                    .startsWith("Digest username=\"ur\""));
}

// The answer to a proxy challenge carries its credentials in Proxy-Authorization.
TEST(RegisterRequest, ProxyCredentials) {
    // The second argument selects the proxy form. Only the header name changes and the placeholder
    // stays the same, so FillPlaceholders can treat both forms alike.
    const QStringList lines = RegisterTemplate(RegisterKind::RegisterAuth, true);
    EXPECT_EQ(lines.at(9), "Proxy-Authorization: 【Authorization】");
    QStringList plain = RegisterTemplate(RegisterKind::RegisterAuth);
    plain[9] = lines.at(9);
    EXPECT_EQ(lines, plain) << "nothing else differs";
}

TEST(OptionsRequest, ByteForByte) {
    EXPECT_EQ(OptionsRequest(Values(), "ABC", "xyz"),
              "OPTIONS sip:192.168.1.1 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:5983;rport;branch=z9hG4bKxyz\r\n"
              "Max-Forwards: 70\r\n"
              "From: \"3\" <sip:3@192.168.1.1>;tag=123456\r\n"
              "To: <sip:192.168.1.1>\r\n"
              "Call-ID: ABC@192.168.1.20\r\n"
              "CSeq: 1 OPTIONS\r\n"
              "User-Agent: RingWatch/1.21.6.15 2026 BRINDLEAF\r\n"
              "Accept: application/sdp\r\n"
              "Content-Length: 0\r\n\r\n");
}

TEST(Identifiers, CallIdAndTag) {
    const QString a = NewCallId();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, NewCallId());
    // A decimal number without leading zeros, at most ten digits long; a lone 0 is allowed.
    EXPECT_TRUE(QRegularExpression("^(0|[1-9][0-9]{0,9})$").match(NewTag()).hasMatch());
}

} // namespace
