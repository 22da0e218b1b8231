/*
 * Holds the MD5 helpers, the two digest formulas and the reading of challenge headers to fixed
 * strings, with no socket or client involved. The formulas are checked against published numbers,
 * so a change in the order or spelling of what is hashed shows at once. Challenge texts run
 * through one parameterised test that compares the fields ParseDigestChallenge yields. A last test
 * covers what is refused, and which of several challenges ChooseChallenge takes.
 */
#include "monitor/sip/sipdigest.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Letter case matters in these results: the digest formula hashes the hex text of earlier hashes
// again, so upper-case digits would give a different response.
TEST(MD5Hex, KnownDigests) {
    EXPECT_EQ(MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // UTF-8 bytes of the text
    EXPECT_EQ(MD5Hex(QString::fromUtf16(u"山")), "86fa9c82d812904e41897b4d4b2a1c8f");
}

// RFC 2617, section 3.5
TEST(Digest, Rfc2617Example) {
    // The qop itself is not an argument: the expected value comes out only with "auth" hashed in.
    // The count is passed as eight-digit text because its leading zeros are hashed too.
    EXPECT_EQ(DigestResponseQop("Mufasa", "testrealm@host.com", "Circle Of Life",
                                "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET", "/dir/index.html",
                                "0a4f113b", "00000001"),
              "6629fae49393a05397450978507c4ef1");
    // Without qop, neither client nonce nor count enters the hash, so the same user, password and
    // nonce give another result.
    EXPECT_EQ(DigestResponse("Mufasa", "testrealm@host.com", "Circle Of Life",
                             "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET", "/dir/index.html"),
              "670fd8c2df070c60b045671b8b24ff02");
}

TEST(Digest, ClientNonceIsFreshEachTime) {
    const QString a = NewClientNonce();
    EXPECT_TRUE(a.contains(QRegularExpression("^[0-9a-f]{32}$"))) << a.toStdString();
    // A constant would pass the pattern above; only a second call shows that the value changes.
    EXPECT_NE(a, NewClientNonce());
}

struct ChallengeCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* value;
    const char* realm;
    const char* nonce;
    const char* opaque; // nullptr: none offered
    QStringList qop;
    bool stale;
};

class Challenge : public ::testing::TestWithParam<ChallengeCase> {};

TEST_P(Challenge, Parameters) {
    const ChallengeCase& c = GetParam();
    const auto challenge = ParseDigestChallenge(c.value);
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->realm, c.realm);
    EXPECT_EQ(challenge->nonce, c.nonce);
    // An offered but empty opaque must arrive as an optional holding "", which is not equal to
    // nullopt.
    EXPECT_EQ(challenge->opaque, c.opaque ? std::optional<QString>(c.opaque) : std::nullopt);
    EXPECT_EQ(challenge->qop, c.qop);
    EXPECT_EQ(challenge->stale, c.stale);
}

// In qop_list the comma inside the quotes parts two list items, not two parameters. A missing qop
// gives an empty list, a missing stale gives false.
INSTANTIATE_TEST_SUITE_P(
    Cases, Challenge,
    ::testing::Values(
        ChallengeCase{"router",
                      R"(Digest realm="r", nonce="abc123", qop="auth")",
                      "r",
                      "abc123",
                      nullptr,
                      {"auth"},
                      false},
        ChallengeCase{"unquoted",
                      "Digest realm=r, nonce=abc123, algorithm=MD5",
                      "r",
                      "abc123",
                      nullptr,
                      {},
                      false},
        ChallengeCase{"any_case_names",
                      R"(digest REALM="r", Nonce="n", QOP="auth")",
                      "r",
                      "n",
                      nullptr,
                      {"auth"},
                      false},
        ChallengeCase{"qop_list", R"(Digest realm="r", nonce="n", qop="auth,auth-int")", "r", "n",
                      nullptr, QStringList({"auth", "auth-int"}), false},
        ChallengeCase{"empty_opaque_offered",
                      R"(Digest realm="r", nonce="n", opaque="")",
                      "r",
                      "n",
                      "",
                      {},
                      false},
        ChallengeCase{
            "stale", R"(Digest realm="r", nonce="n2", stale=TRUE)", "r", "n2", nullptr, {}, true},
        ChallengeCase{
            "escaped_quote", R"(Digest realm="a\"b", nonce="n")", "a\"b", "n", nullptr, {}, false},
        ChallengeCase{
            "no_blanks", R"(Digest realm="r",nonce="n",opaque="o")", "r", "n", "o", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Challenge, OtherSchemesAndTheMd5Choice) {
    EXPECT_FALSE(ParseDigestChallenge(R"(Basic realm="r")"));
    EXPECT_FALSE(ParseDigestChallenge(R"(realm="r", nonce="n")")) << "no scheme";
    // Several challenges, SHA-256 first: the MD5 one is answered.
    const auto chosen =
        ChooseChallenge({R"(Digest realm="r", nonce="sha", algorithm=SHA-256, qop="auth")",
                         R"(Digest realm="r", nonce="md5", algorithm=MD5, qop="auth")"});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->nonce, "md5");
    // An unsupported algorithm on its own gives no choice at all, not a fallback to the first
    // challenge.
    EXPECT_FALSE(ChooseChallenge({R"(Digest realm="r", nonce="sha", algorithm=SHA-256)"}));
    EXPECT_TRUE(ChooseChallenge({R"(Digest realm="r", nonce="n")"})->IsMd5()) << "none named";
    EXPECT_FALSE(ChooseChallenge({}));
}

} // namespace
