#include "monitor/sip/sipdigest.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(MD5Hex, KnownDigests) {
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // UTF-8 bytes of the text
    EXPECT_EQ(MD5Hex(QString::fromUtf16(u"山")), "86fa9c82d812904e41897b4d4b2a1c8f");
}

// RFC 2617, section 3.5
TEST(Digest, Rfc2617Example) {
    EXPECT_EQ(DigestResponseQop("Mufasa", "testrealm@host.com", "Circle Of Life",
                                "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET", "/dir/index.html",
                                "0a4f113b"),
              "6629fae49393a05397450978507c4ef1");
    EXPECT_EQ(DigestResponse("Mufasa", "testrealm@host.com", "Circle Of Life",
                             "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET", "/dir/index.html"),
              "670fd8c2df070c60b045671b8b24ff02");
}

TEST(Digest, QopUsesTheFixedClientNonce) {
    EXPECT_EQ(QString(kClientNonce).size(), 32);
    EXPECT_TRUE(QString(kClientNonce).contains(QRegularExpression("^[0-9a-f]{32}$")));
    EXPECT_EQ(
        DigestResponseQop("0003", "kamailio.test", "pw", "abc", "REGISTER", "sip:192.168.1.1"),
        "7fec358c98ee1a616047eb888032b5a0");
}

struct ParamCase {
    const char* name;
    const char* param;
    const char* text;
    const char* value;
};

class AuthParam : public ::testing::TestWithParam<ParamCase> {};

TEST_P(AuthParam, Value) {
    EXPECT_EQ(GetAuthParam(GetParam().param, GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthParam,
    ::testing::Values(
        ParamCase{"quoted", "nonce", R"(Digest realm="r", nonce="abc123", qop="auth")", "abc123"},
        ParamCase{"unquoted_to_comma", "nonce", "Digest nonce=abc123, qop=auth", "abc123"},
        ParamCase{"unquoted_to_blank", "qop", "Digest qop=auth nonce=x", "auth"},
        ParamCase{"unquoted_to_end", "qop", "Digest qop=auth", "auth"},
        ParamCase{"missing", "opaque", R"(Digest realm="r")", ""},
        ParamCase{"blank_before_equals", "nonce", R"(Digest nonce ="abc")", ""},
        ParamCase{"first_occurrence_inside_word", "realm", R"(X-realmish: 1, realm="r")", ""},
        ParamCase{"inside_other_value", "qop", R"(nonce="qop=auth-int", qop="auth")", "auth-int\""},
        ParamCase{"unclosed_quote_to_end", "realm", "realm=\"abc", "abc"},
        ParamCase{"one_char_at_end_not_found", "nc", "nc=1", ""},
        ParamCase{"two_chars_at_end", "nc", "nc=12", "12"},
        ParamCase{"empty_quoted", "opaque", R"(opaque="", x)", ""},
        ParamCase{"case_sensitive", "Nonce", R"(nonce="a")", ""},
        ParamCase{"quotes_not_unescaped", "realm", R"(realm="a\"b")", "a\\"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
