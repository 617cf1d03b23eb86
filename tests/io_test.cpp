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
        // no trigraph can form, and no control byte breaks the line
        {"tri?" "?/x?" "?=.in", "#line 7 \"tri\\?\\?/x\\?\\?=.in\"\n"},
        {"a\rb\nc\x1b\x7f\x01" "7", "#line 7 \"a\\015b\\012c\\033\\177\\0017\"\n"},
        {"gr\xc3\xb6\xc3\x9f" "e.in", "#line 7 \"gr\xc3\xb6\xc3\x9f" "e.in\"\n"},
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

// A directive may stand only at a line start outside a continued line and a raw string
// literal; the text before it may come in several pieces of whole lines.
TEST(LineDirectives, PlaceOutsideContinuedLinesAndRawStrings) {
    constexpr std::size_t none = std::string_view::npos;
    const struct {
        std::string before;  // scanned first
        std::string text;
        std::size_t place;
    } cases[] = {
        {"", "a\nb\n", 0},
        {"#define M \\\n", "  x\ny\n", 4},
        {"#define M \\ \t\r\n", "  x \\\r\n  y\nz\n", 11},  // blanks behind the backslash
        {"#define M ?\?/\n", "  x\ny\n", 4},                    // the trigraph of a backslash
        {"a \\ b\n", "c\n", 0},
        {"s = R\"(one\n", "two\n)\";\nnext\n", 8},
        {"s = R\"(one)\";\n", "next\n", 0},
        {"s = u8R\"xy(one\n", ")\"\n)x\"\n)xy\";\nnext\n", 13},  // only its own delimiter ends it
        {"s = LR\"(\n", ")\" \\\n;\nnext\n", 7},              // continued behind the literal
        {"s = (uR\"(\n", ")\";\nnext\n", 4},
        {"s = FOOR\"(\n", "next\n", 0},          // an identifier and an ordinary literal
        {"s = u9R\"(\n", "next\n", 0},
        {"s = R\"abcdefghijklmnopq(\n", "next\n", 0},  // a delimiter of 17 bytes
        {"s = R\"a b(\n", "next\n", 0},
        {"s = R\"(\n", "never closed\n", none},
        {"f(\"R\");\n", "next\n", 0},
    };
    for (const auto& c : cases) {
        CodeScan scan;
        scan_code(scan, c.before);
        EXPECT_EQ(scan_to_directive_place(scan, c.text), c.place) << c.before << c.text;
    }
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
