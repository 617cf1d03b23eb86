/*
 * Checks that replace_all edits text in place, left to right, and returns how many matches it
 * replaced. The search resumes after each inserted replacement, so overlapping or reinserted
 * patterns are not matched again. Also checks that append_decimal appends a signed decimal
 * matching std::to_string, even at the 32-bit extremes.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace argforge;

struct ReplaceCase {
    std::string text;
    std::string pattern;
    std::string replacement;
    std::string expected;
    std::size_t count;
};

TEST(ReplaceAll, ReplacesLeftToRightWithoutOverlapOrRescan) {
    const ReplaceCase cases[] = {
        {"", "%%", "1", "", 0},
        {"abc", "%%", "1", "abc", 0},
        {"a%%b%%", "%%", "12", "a12b12", 2},
        {"%%%", "%%", "1", "1%", 1},
        {"%%%%", "%%", "2", "22", 2},
        {"aaaa", "aa", "a", "aa", 2},        // the inserted text is not searched again
        {"xx", "x", "xx", "xxxx", 2},        // a replacement holding the pattern ends too
        {"a,b", ",", "", "ab", 1},
        {std::string("\0%%\0", 4), "%%", "7", std::string("\0" "7\0", 3), 1},
    };
    for (const ReplaceCase& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(replace_all(text, c.pattern, c.replacement), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(AppendDecimal, IsWhatPercentDGives) {
    // The leading "x" must survive, so append_decimal must add to out rather than overwrite it.
    for (std::int64_t value : {0LL, 42LL, -7LL, 2147483647LL, -2147483648LL}) {
        std::string out = "x";
        append_decimal(out, value);
        EXPECT_EQ(out.substr(0, 1), "x");
        EXPECT_EQ(out.substr(1), std::to_string(value));
    }
}

}  // namespace
