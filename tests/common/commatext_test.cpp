/*
 * Checks SplitCommaText against a table of inputs and expected fields, then checks that what
 * QuoteCommaField writes is read back as one field. Each row of the first table runs as a test of
 * its own, while the second table is walked in a single test.
 */
#include "common/commatext.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char16_t* input;
    std::vector<const char16_t*> fields;
};

// GoogleTest finds this by the argument's type and shows the row's name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SplitCommaTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(SplitCommaTextTest, Fields) {
    const Case& c = GetParam();
    QStringList expected;
    for (const char16_t* f : c.fields)
        expected.append(QString::fromUtf16(f));
    EXPECT_EQ(SplitCommaText(QString::fromUtf16(c.input)), expected);
}

// A blank after the last comma matters: "a," gives two fields, "a, " only one. The control
// character row is written as two literals because \x01 directly before c would be read as one
// longer escape.
const Case kCases[] = {
    {"number_and_name", u"0300000000,山田", {u"0300000000", u"山田"}},
    {"blank_in_name_splits", u"0300000000,山田 太郎", {u"0300000000", u"山田", u"太郎"}},
    {"quoted_name_keeps_blank", u"0300000000,\"山田 太郎\"", {u"0300000000", u"山田 太郎"}},
    {"doubled_quote", u"0300000000,\"山田 \"\"太郎\"\"\"", {u"0300000000", u"山田 \"太郎\""}},
    {"empty_middle_field", u"a,,b", {u"a", u"", u"b"}},
    {"comma_at_very_end", u"a,", {u"a", u""}},
    {"comma_then_blank_at_end", u"a, ", {u"a"}},
    {"leading_comma", u",a", {u"", u"a"}},
    {"blanks_around_comma", u"a , b", {u"a", u"b"}},
    {"empty_text", u"", {}},
    {"blanks_only", u"   \t ", {}},
    {"probe_line",
     u"TEL[**/*] InComing Call from 0300000000",
     {u"TEL[**/*]", u"InComing", u"Call", u"from", u"0300000000"}},
    {"ideographic_space_is_ordinary",
     u"0300000000,山田\u3000太郎",
     {u"0300000000", u"山田\u3000太郎"}},
    {"quoted_followed_by_letters", u"\"ab\"cd", {u"ab", u"cd"}},
    {"unclosed_quote_takes_rest", u"x,\"ab, c d,e", {u"x", u"ab, c d,e"}},
    {"control_chars_separate",
     u"a\r\nb\x01"
     u"c",
     {u"a", u"b", u"c"}},
    {"leading_separators_skipped", u"  \r\n a", {u"a"}},
    {"lone_comma", u",", {u"", u""}},
    {"empty_quoted_field", u"\"\",a", {u"", u"a"}},
    {"quoted_comma", u"\"a,b\",c", {u"a,b", u"c"}},
    {"crlf_ended_line", u"0300000000,山田\r\n", {u"0300000000", u"山田"}},
};

INSTANTIATE_TEST_SUITE_P(Examples, SplitCommaTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What QuoteCommaField writes, SplitCommaText reads back whole; a plain field stays plain.
TEST(QuoteCommaField, ReadsBackWhole) {
    // Inner quotes are doubled and the whole is then wrapped, so a field that begins with a quote
    // is written with three. The ideographic space stays unquoted because SplitCommaText does not
    // split at it.
    const struct {
        const char16_t* field;
        const char16_t* written;
    } cases[] = {
        {u"山田", u"山田"},
        {u"山田 太郎", u"\"山田 太郎\""},
        {u"佐藤, 花子", u"\"佐藤, 花子\""},
        {u"\"愛称\"", u"\"\"\"愛称\"\"\""},
        {u"山田\u3000太郎", u"山田\u3000太郎"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf16(c.field);
        EXPECT_EQ(QuoteCommaField(field), QString::fromUtf16(c.written));
        // With a number in front, a blank or comma that was not protected would show up as a third
        // field.
        EXPECT_EQ(SplitCommaText("0312345678," + QuoteCommaField(field)),
                  (QStringList{"0312345678", field}));
    }
}

} // namespace
