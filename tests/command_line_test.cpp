#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace argforge;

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

// A word after the four arguments that begins with "--" and is no option word is warned about,
// with the option it was likely meant to be when exactly one is a couple of edits away.
TEST(CommandLine, UnknownOptionWordsAreWarnedAbout) {
    const std::string warning = "argforge: warning: ignoring unknown option ";
    const struct {
        std::string word;
        std::string warning;
    } cases[] = {
        {"--line-directives", ""}, {"--error-locations", ""},  // the options themselves
        {"extra", ""}, {"-x", ""}, {"", ""}, {"\xe2\x80\x94line-directives", ""},  // no "--": ignored as before
        {"--line-directive", "\"--line-directive\"; did you mean \"--line-directives\"?"},
        {"--error-location", "\"--error-location\"; did you mean \"--error-locations\"?"},
        {"--line-dierctives", "\"--line-dierctives\"; did you mean \"--line-directives\"?"},  // a swapped pair
        {"--line-directives=1", "\"--line-directives=1\"; did you mean \"--line-directives\"?"},
        {"--errorlocation", "\"--errorlocation\"; did you mean \"--error-locations\"?"},
        {"--LINE-DIRECTIVES", "\"--LINE-DIRECTIVES\"; did you mean \"--line-directives\"?"},
        {"--line-direct", "\"--line-direct\""},  // three edits away: no guess
        {"--errors", "\"--errors\""},
        {"--", "\"--\""},
        {"--x", "\"--x\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unknown_option_warning(c.word), c.warning.empty() ? "" : warning + c.warning + "\n") << c.word;
}

}  // namespace
