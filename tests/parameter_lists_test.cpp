#include "parameter_lists/macro_expansion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string expand(std::string copy, std::int32_t count) {
    expand_parameter_lists(copy, count);
    return copy;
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

}  // namespace

namespace {

// The copy for count 0 comes from the preparation, those above 0 from the prepared block.
std::string prepared_copies(const std::string& block, const std::vector<std::int32_t>& counts,
                            ParameterLists& lists) {
    std::string count_zero;
    ParameterListBlock prepared = prepare_parameter_list_block(block, count_zero);
    std::string out;
    for (std::int32_t count : counts) {
        if (count == 0) out += count_zero;
        else append_parameter_list_copy(prepared, lists, count, out);
    }
    return out;
}

// The driver prepares each block once and shares the lists between blocks; every copy must
// equal the table applied row by row to a fresh copy.
TEST(ParameterLists, PreparedBlocksMatchTheRowByRowExpansion) {
    const std::string blocks[] = {
        "template<@CLASSARGS> struct S@NUM : Base<@SELARGS> {};\n"
        "template <@CLASSARGS> R call@NUM(R (*f)(@SELARGS), @FUNCARGS) { return f(@INVOKEARGS); }\n",
        "f(@SELARGS,@SELARGS) g(@CLASSARGS,@SELARGS) h(@FUNCARGS, @INVOKEARGS) k(a,@INVOKEARGS,b)\n",
        "template< @CLASSARGS > Base< @SELARGS > Base<@SELARGS > x@NUMBER %d\n",
        "@CLASSARGS,@CLASSARGS, @CLASSARGS @INVOKEARGS,,@INVOKEARGS\n",
        // a ", " put in by one row lets a later ", @MACRO" row match ahead of the text after it
        "@CLASSARGS, @FUNCARGS,@x @SELARGS,@CLASSARGS, @SELARGS, (@SELARGS, @SELARGS,)\n",
        "a,@INVOKEARGS, @SELARGS, @FUNCARGS, @CLASSARGS,@NUM template<@CLASSARGS>, @SELARGS\n",
        "no macros at all\n",
        "",
    };
    const std::vector<std::int32_t> counts = {0, 1, 2, 3, 12, 2, 0, 4};
    ParameterLists lists;
    for (const std::string& block : blocks) {
        std::string expected;
        for (std::int32_t count : counts) expected += expand(block, count);
        EXPECT_EQ(prepared_copies(block, counts, lists), expected) << block;
    }
}

// A block of one huge line is expanded row by row for each copy; a streamed part is expanded
// once for each count. Both must give the row-by-row copies.
TEST(ParameterLists, LargeBlocksAndSingleCopiesMatchTheRowByRowExpansion) {
    std::string large;
    while (large.size() <= large_block_size) large += "f(@INVOKEARGS, @SELARGS) @NUM <@SELARGS>,@CLASSARGS ";
    const std::string blocks[] = {large + "\n", "g(@FUNCARGS, @SELARGS,@CLASSARGS)\n", "plain\n"};
    for (const std::string& block : blocks) {
        ParameterLists lists;
        EXPECT_EQ(prepared_copies(block, {0, 2, 1}, lists), expand(block, 0) + expand(block, 2) + expand(block, 1));
        ParameterListBlock work;
        for (std::int32_t count : {0, 3, 1, 0}) {
            std::string out = "kept ";
            ByteWriter writer = start_writing(out);
            write_parameter_list_copy_once(block, lists, count, writer, work);
            finish_writing(writer);
            EXPECT_EQ(out, "kept " + expand(block, count)) << count;
        }
    }
}

}  // namespace
