#include "cli/command_line.h"
#include "driver/line_directives.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LineDirectives, PathIsACStringLiteral) {
    const struct {
        std::string path;
        std::string directive;
    } cases[] = {
        {"t.in", "#line 7 \"t.in\"\n"},
        {"C:\\src\\t.in", "#line 7 \"C:\\\\src\\\\t.in\"\n"},
        {"a\"b", "#line 7 \"a\\\"b\"\n"},
        // a line end in the path would end the directive and put the rest into the code
        {"a\nb.in", "#line 7 \"a\\nb.in\"\n"},
    };
    for (const auto& c : cases) {
        std::string out = "kept\n";
        append_line_directive(out, 7, make_line_directives(true, c.path));
        EXPECT_EQ(out, "kept\n" + c.directive) << c.path;
    }
    std::string out;
    append_line_directive(out, 7, make_line_directives(false, "t.in"));
    EXPECT_EQ(out, "");
}

TEST(CommandLine, OptionWordsAnywhereAfterTheFourArguments) {
    const char* none[] = {"argforge", "iter", "2", "--error-locations", "--line-directives"};
    RunOptions options = parse_options(5, none);
    EXPECT_FALSE(options.error_locations);  // the input and output paths, not options
    EXPECT_FALSE(options.line_directives);
    const char* both[] = {"argforge", "iter", "2", "in", "out", "x", "--line-directives", "--error-locations", "y"};
    options = parse_options(9, both);
    EXPECT_TRUE(options.error_locations);
    EXPECT_TRUE(options.line_directives);
}

}  // namespace
