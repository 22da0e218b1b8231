/*
 * Checks through two tables of literals how DisplayNumber groups phone numbers and which strings
 * IsDialableNumber accepts.
 */
#include "monitor/calls/numberdisplay.h"

#include <gtest/gtest.h>

namespace {

// As people write them, by libphonenumber's rules; what it does not know stays as it came.
TEST(DisplayNumber, GroupsWhatItKnowsAndLeavesTheRest) {
    // The +81 row loses its country code and gains a leading 0, so it reads like 0312345678, while
    // the +44 row keeps its code.
    const struct {
        const char* number;
        const char* shown;
    } cases[] = {
        {"0312345678", "03-1234-5678"},
        {"09012345678", "090-1234-5678"},
        {"0451234567", "045-123-4567"},
        {"0120123456", "0120-123-456"},
        {"+81312345678", "03-1234-5678"},
        {"+442079460000", "+44 20 7946 0000"},
        {"Anonymous", "Anonymous"},
        {"117", "117"},
        {"", ""},
        {"12345", "12345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayNumber(c.number), QString(c.shown)) << c.number;
}

} // namespace

namespace {

TEST(DisplayNumber, OnlyNumbersAreDialable) {
    for (const char* number : {"0312345678", "+442079460000", "#8000", "*67"})
        EXPECT_TRUE(IsDialableNumber(number)) << number;
    // Hyphens are refused, so a number already grouped for display does not pass, and a plus sign
    // is refused after the first character.
    for (const char* number : {"Anonymous", "", "03-1234-5678", "0312+345"})
        EXPECT_FALSE(IsDialableNumber(number)) << number;
}

} // namespace
