#include "parameter_lists/macro_expansion.h"
#include "reference/reference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace argforge;

// The copy is appended: what out held before stays in front of it.
std::string expand(const std::string& block, std::int32_t count) {
    std::string out = "kept ";
    ExpansionMemory memory;
    expand_parameter_lists(block, count, out, memory);
    EXPECT_EQ(out.substr(0, 5), "kept ") << block;
    return out.substr(5);
}

struct MacroCase {
    std::string line;
    std::string count0;
    std::string count1;
    std::string count3;
};

TEST(ParameterLists, MacroFormsForCountsZeroOneAndThree) {
    const MacroCase cases[] = {
        {"template<@CLASSARGS>", "", "template<class Param1>",
         "template<class Param1, class Param2, class Param3>"},
        {"template <@CLASSARGS> struct T@NUM;", " struct T0;", "template<class Param1> struct T1;",
         "template<class Param1, class Param2, class Param3> struct T3;"},
        {"template<class R, @CLASSARGS>", "template<class R>", "template<class R, class Param1>",
         "template<class R, class Param1, class Param2, class Param3>"},
        {"R call@NUM(R (*f)(@SELARGS), @FUNCARGS) { return f(@INVOKEARGS); }",
         "R call0(R (*f)()) { return f(); }",
         "R call1(R (*f)(Param1), Param1 p1) { return f(p1); }",
         "R call3(R (*f)(Param1, Param2, Param3), Param1 p1, Param2 p2, Param3 p3) "
         "{ return f(p1, p2, p3); }"},
        {"struct Holder@NUM : Base<@SELARGS> {};", "struct Holder0 : Base {};",
         "struct Holder1 : Base<Param1> {};", "struct Holder3 : Base<Param1, Param2, Param3> {};"},
        {"T<@SELARGS, R>", "T<R>", "T<Param1, R>", "T<Param1, Param2, Param3, R>"},
        {"f(a, @INVOKEARGS, b);", "f(a, b);", "f(a, p1, b);", "f(a, p1, p2, p3, b);"},
        {"g(a,@INVOKEARGS,b);", "g(a,b);", "g(a, p1,b);", "g(a, p1, p2, p3,b);"},
        {"h(@INVOKEARGS, b);", "h(b);", "h(p1, b);", "h(p1, p2, p3, b);"},
        // each macro followed by a comma without a blank
        {"g(@INVOKEARGS,b);", "g(b);", "g(p1, b);", "g(p1, p2, p3, b);"},
        {"h(@CLASSARGS,b);", "h(b);", "h(class Param1, b);", "h(class Param1, class Param2, class Param3, b);"},
        {"k(@SELARGS,b);", "k(b);", "k(Param1, b);", "k(Param1, Param2, Param3, b);"},
        {"m(@FUNCARGS,b);", "m(b);", "m(Param1 p1, b);", "m(Param1 p1, Param2 p2, Param3 p3, b);"},
        {"void f(int x,@FUNCARGS);", "void f(int x);", "void f(int x, Param1 p1);",
         "void f(int x, Param1 p1, Param2 p2, Param3 p3);"},
        {"Base< @SELARGS >", "Base", "Base<Param1>", "Base<Param1, Param2, Param3>"},
        {"Base<@SELARGS >", "Base< >", "Base<Param1 >", "Base<Param1, Param2, Param3 >"},
        {"template< @CLASSARGS >", "template<  >", "template< class Param1 >",
         "template< class Param1, class Param2, class Param3 >"},
        {"x@NUMBER", "x0BER", "x1BER", "x3BER"},
        {"r = a % @NUM;", "r = a % 0;", "r = a % 1;", "r = a % 3;"},
        {"f(@SELARGS,@SELARGS)", "f()", "f(Param1, Param1)",
         "f(Param1, Param2, Param3, Param1, Param2, Param3)"},
        {"no macros %d %s\r", "no macros %d %s\r", "no macros %d %s\r", "no macros %d %s\r"},
        {"", "", "", ""},
        // An emptied macro joins its neighbours into one that a later row replaces.
        {"(, @SEL@CLASSARGSARGS)", "()", "(, @SELclass Param1ARGS)",
         "(, @SELclass Param1, class Param2, class Param3ARGS)"},
    };
    for (const MacroCase& c : cases) {
        EXPECT_EQ(expand(c.line + "\n", 0), c.count0 + "\n") << c.line;
        EXPECT_EQ(expand(c.line + "\n", 1), c.count1 + "\n") << c.line;
        EXPECT_EQ(expand(c.line + "\n", 3), c.count3 + "\n") << c.line;
    }
}

TEST(ParameterLists, RowOrderDecidesBetweenNeighbouringMacros) {
    EXPECT_EQ(expand("f(@SELARGS,@SELARGS)", 2), "f(Param1, Param2, Param1, Param2)");
    EXPECT_EQ(expand("@CLASSARGS,@SELARGS", 0), "");
    EXPECT_EQ(expand("@CLASSARGS,@SELARGS", 2), "class Param1, class Param2, Param1, Param2");
}

TEST(ParameterLists, ZeroBytesAndLineEndsAreOrdinaryText) {
    std::string copy("a\0@NUM\0\nf(@INVOKEARGS);\n", 25);
    EXPECT_EQ(expand(copy, 2), std::string("a\0" "2\0\nf(p1, p2);\n", 17));
}

TEST(ParameterLists, LargeCountsGiveLongLists) {
    std::string copy = expand("@INVOKEARGS", 1000);
    EXPECT_EQ(copy.substr(0, 8), "p1, p2, ");
    EXPECT_EQ(copy.substr(copy.size() - 11), "p999, p1000");
}

// The rows are found for each macro in one pass; every copy must equal the table applied
// row by row, by the reference's own table, to a fresh copy. The blocks hold neighbours that
// share a comma, lines longer than the slices a block is expanded in, and lines where an
// emptied match joins the bytes around it.
TEST(ParameterLists, MatchesTheRowByRowExpansion) {
    std::string long_line;
    while (long_line.size() < 10000) long_line += "f(@INVOKEARGS, @SELARGS) @NUM <@SELARGS>,@CLASSARGS ";
    const std::string blocks[] = {
        "template<@CLASSARGS> struct S@NUM : Base<@SELARGS> {};\n"
        "template <@CLASSARGS> R call@NUM(R (*f)(@SELARGS), @FUNCARGS) { return f(@INVOKEARGS); }\n",
        "f(@SELARGS,@SELARGS) g(@CLASSARGS,@SELARGS) h(@FUNCARGS, @INVOKEARGS) k(a,@INVOKEARGS,b)\n",
        "template< @CLASSARGS > Base< @SELARGS > Base<@SELARGS > x@NUMBER %d\n",
        "@CLASSARGS,@CLASSARGS, @CLASSARGS @INVOKEARGS,,@INVOKEARGS\n",
        // a ", " put in by one row lets a later ", @MACRO" row match ahead of the text after it
        "@CLASSARGS, @FUNCARGS,@x @SELARGS,@CLASSARGS, @SELARGS, (@SELARGS, @SELARGS,)\n",
        "a,@INVOKEARGS, @SELARGS, @FUNCARGS, @CLASSARGS,@NUM template<@CLASSARGS>, @SELARGS\n",
        "(, @SEL@CLASSARGSARGS) <@SEL@FUNCARGSARGS> a,@FUNC@NUMARGS\n",
        long_line + "\n" + long_line,
        "no macros at all\n",
        "",
    };
    ExpansionMemory memory;  // shared, as the driver shares it, with counts out of order
    for (const std::string& block : blocks) {
        for (std::int32_t count : {0, 1, 2, 3, 12, 2, 0, 5}) {
            std::string out;
            expand_parameter_lists(block, count, out, memory);
            EXPECT_EQ(out, reference_parameter_lists(block, count)) << block << count;
        }
    }
}

}  // namespace

#ifndef _WIN32
#include "io/files.h"
#include "driver/block_driver.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace argforge;

// A template that gives its bytes and then fails: a socket whose peer closes with data of its
// own unread reads the bytes sent and then fails with "connection reset".
std::FILE* template_failing_after(const std::string& bytes) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return nullptr;
    EXPECT_EQ(write(ends[0], "unread", 6), 6);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    return fdopen(ends[0], "rb");
}

TEST(ParameterListMode, AReadErrorEndsTheRunWithWhatWasCompleteWritten) {
    const struct {
        std::string text;
        std::string output;
    } cases[] = {
        {"@VARARGS\nx\n", ""},  // inside a block: a read error, not a missing end marker
        {"a\nb", "a\n"},        // a line cut off by the error is not written
    };
    for (const auto& c : cases) {
        RunFiles files;
        files.input = template_failing_after(c.text);
        files.output.file = std::tmpfile();
        ASSERT_TRUE(files.input && files.output.file);
        EXPECT_EQ(run_block_driver(Mode::parameter_lists, 2, files, {}, "t").kind, FailureKind::read) << c.text;
        // What closing the files does after a failure.
        EXPECT_EQ(write_complete_drop_rest(files.output).kind, FailureKind::none);
        std::rewind(files.output.file);
        char written[64];
        std::size_t size = std::fread(written, 1, sizeof written, files.output.file);
        EXPECT_EQ(std::string(written, size), c.output) << c.text;
        std::fclose(files.output.file);
        std::fclose(files.input);
    }
}

}  // namespace
#endif
