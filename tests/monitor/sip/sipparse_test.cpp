/*
 * Checks two small readers of raw SIP lines, one for the status code of a response and one for the
 * name or number in a header, with tables of input and expected result.
 */
#include "monitor/sip/sipparse.h"

#include <gtest/gtest.h>

namespace {

// The number is found by position: from index 8 a SUBSCRIBE line reads "E sip", which is no
// number, so the result is 0.
TEST(SipStatusCode, FromCharacters8To12) {
    const struct {
        const char* text;
        int status;
    } cases[] = {
        {"SIP/2.0 401 Unauthorized\r\n", 401},
        {"SIP/2.0 200 OK", 200},
        {"SIP/2.0 100", 100},
        {"SIP/2.0 40", 40},
        {"SUBSCRIBE sip:3@192.168.1.1 SIP/2.0", 0},
        {"INVITE sip:3@192.168.1.1 SIP/2.0", 0},
        {"SIP/2.0\t407\tX", 407},
        {"SIP/2.0 4O1 X", 0},
        {"", 0},
        {"S", 0},
        {"SIP/2.0   ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SipStatusCode(c.text), c.status) << c.text;
}

// The prefix is not compared, only its length is skipped, so the caller has to pick the right line
// first. "From:" has 5 characters against a prefix of 6 and gives an empty value.
TEST(GetHeaderValue, DisplayNameOrFirstWord) {
    const struct {
        const char* prefix;
        const char* line;
        const char* value;
    } cases[] = {
        {"From: ", "From: \"0312345678\" <sip:0312345678@192.168.1.1>;tag=1", "0312345678"},
        {"From: ", "From: \"Anonymous\" <sip:anonymous@anonymous.invalid>;tag=1", "Anonymous"},
        {"From: ", "From: 0312345678 <sip:0312345678@192.168.1.1>", "0312345678"},
        {"From: ", "From: <sip:0312345678@192.168.1.1>;tag=1", ""},
        {"From: ", "From: \"unclosed", "unclosed"},
        {"To: ", "To: \"3\" <sip:3@192.168.1.1>", "3"},
        {"To: ", "To: 0501234567;tag=9", "0501234567"},
        {"To: ", "Reply-To: \"x\"", "y-To:"}, // starts after the prefix's length
        {"From: ", "From:", ""},
        {"From: ", "From: ", ""},
        {"From: ", "From: \"\"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHeaderValue(c.prefix, c.line), c.value) << c.line;
}

} // namespace
