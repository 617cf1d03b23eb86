#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

TEST(FormatToString, FormatsIntegers) {
    EXPECT_EQ(format_to_string("%d", 0), "0");
    EXPECT_EQ(format_to_string("%d", -2147483647 - 1), "-2147483648");
    EXPECT_EQ(format_to_string(", Param%d p%d", 12, 12), ", Param12 p12");
    EXPECT_EQ(format_to_string(", class Param%d", 3), ", class Param3");
    std::string longer(300, 'x');
    EXPECT_EQ(format_to_string((longer + "%d").c_str(), 5), longer + "5");
}

TEST(DecimalText, IsWhatPercentDGives) {
    EXPECT_EQ(decimal_text(0), "0");
    EXPECT_EQ(decimal_text(42), "42");
    EXPECT_EQ(decimal_text(-7), "-7");
    EXPECT_EQ(decimal_text(2147483647), "2147483647");
    EXPECT_EQ(decimal_text(-2147483647 - 1), "-2147483648");
}

}  // namespace
