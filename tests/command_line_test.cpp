#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CommandLine, CountLimitConversion) {
    const struct {
        std::string text;
        std::int32_t limit;
    } cases[] = {
        {"3", 3}, {"+3", 3}, {"3x", 3}, {" 3", 3}, {" 2x", 2}, {"\t\n\v\f\r7", 7},
        {"-1", -1}, {"x3", 0}, {"", 0}, {"-", 0}, {"abc", 0}, {"- 3", 0}, {"007", 7},
        {"2147483647", 2147483647}, {"2147483648", -2147483647 - 1},
        {"4294967297", 1}, {"-4294967295", 1}, {"99999999999999999999", 1661992959},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_count_limit(c.text), c.limit) << '"' << c.text << '"';
}

TEST(CommandLine, ModeWordsIgnoreAsciiCaseOnly) {
    const struct {
        std::string word;
        std::string expected;
        bool equal;
    } cases[] = {
        {"ITER", "iter", true}, {"Iter", "iter", true}, {"PARLEX", "parlex", true},
        {"iter2", "iter", false}, {"it", "iter", false}, {"iter ", "iter", false},
        {"\xc9TER", "iter", false},  // no folding beyond ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(equals_ignoring_ascii_case(c.word, c.expected), c.equal) << c.word;
}

}  // namespace
