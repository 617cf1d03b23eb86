// The reference versions must themselves agree with the rules' own examples before the
// fuzzers may trust them.
#include "reference/reference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Streams the block into the failure message so a failing example names its input, and still
// returns whatever copy holds when the call fails.
std::string copy_of(const std::string& block, std::int32_t count) {
    std::string copy, message;
    EXPECT_TRUE(reference_counted_copy(block, count, copy, message)) << block;
    return copy;
}

TEST(Reference, CountedCopyExamples) {
    // With count 4, "@$+1@" becomes 5, "@$*2@" becomes 8 and "@$*-1@" becomes -4.
    EXPECT_EQ(copy_of("@$+1@ @$*2@ @$*-1@ @$-1@ @$+@ @$5@\n", 4), "5 8 -4 4 4 4\n");
    EXPECT_EQ(copy_of("@$+ -2@ @$+7x@ @$+2|, @ @$+010@ @$+0x10@\n", 5), "3 12 7 15 5\n");
    EXPECT_EQ(copy_of("@$+\n2@\n", 1), "3\n");
    EXPECT_EQ(copy_of("f(@int a%%|, @);\n", 3), "f(int a1, int a2, int a3);\n");
    // A token's text before "|" is repeated for each index from 1 to count, with "%%" replaced by
    // the index, and the text after "|" is placed between the repeats.
    EXPECT_EQ(copy_of("x@, const@y (@x%%|y|, @) (@T%%|, %%@) @a|b@\n", 2), "x, consty (x1|y, x2|y) (T1, %%T2) a\n");
    EXPECT_EQ(copy_of("@%%%@ @%%%%@ a@@b a@|@b @ $@\n", 2), "1%2% 1122 ab ab  $\n");
    EXPECT_EQ(copy_of("@int a%%;\n@\n", 2), "int a1;\nint a2;\n\n");
    // With count 1, 2147483647 plus 1 wraps to -2147483648 rather than failing, while an operand
    // one past that range is rejected below.
    EXPECT_EQ(copy_of("@$+2147483647@\n", 1), "-2147483648\n");
    std::string copy, message;
    // The complete token "@b@" comes first, so the error is the lone "@" after it.
    EXPECT_FALSE(reference_counted_copy("a @b@ c @ d\n", 0, copy, message));
    EXPECT_EQ(message, "No ending @");
    EXPECT_FALSE(reference_counted_copy("@$+x@ @\n", 0, copy, message));
    EXPECT_EQ(message, "Bad operand in @$+x@\n");
    EXPECT_FALSE(reference_counted_copy("@$+2147483648@\n", 0, copy, message));
    EXPECT_EQ(message, "Bad operand in @$+2147483648@\n");
}

TEST(Reference, ParameterListExamples) {
    // With count 0, "template <@CLASSARGS>" leaves nothing behind, so only " struct T0;" remains.
    EXPECT_EQ(reference_parameter_lists("template <@CLASSARGS> struct T@NUM;", 0), " struct T0;");
    EXPECT_EQ(reference_parameter_lists("R call@NUM(R (*f)(@SELARGS), @FUNCARGS) { return f(@INVOKEARGS); }", 3),
              "R call3(R (*f)(Param1, Param2, Param3), Param1 p1, Param2 p2, Param3 p3) { return f(p1, p2, p3); }");
    // "@NUMBER" matches only "@NUM", which leaves "x1BER". The comma before "@INVOKEARGS" gains a
    // following space.
    EXPECT_EQ(reference_parameter_lists("g(a,@INVOKEARGS,b); Base<@SELARGS > x@NUMBER", 1), "g(a, p1,b); Base<Param1 > x1BER");
    EXPECT_EQ(reference_parameter_lists("f(@SELARGS,@SELARGS)", 2), "f(Param1, Param2, Param1, Param2)");
}

TEST(Reference, Runs) {
    // The lines between the markers are copied for counts 0 through 2. Output ends with a newline
    // even when the input does not, so empty input yields "\n".
    ReferenceRun iter = reference_counted_copy_run("a\n@VARARGS@\nx@$@\n@ENDARGS@\nb", 2);
    EXPECT_EQ(iter.output, "a\nx0\nx1\nx2\nb\n");
    EXPECT_EQ(reference_counted_copy_run("", 2).output, "\n");
    // With no end marker, the text before the block is kept and the run exits with status 1.
    ReferenceRun missing = reference_counted_copy_run("a\n@VARARGS@\n", 2);
    EXPECT_EQ(missing.output, "a\n");
    EXPECT_EQ(missing.messages, "No matching @ENDARGS@ !\n");
    EXPECT_EQ(missing.status, 1);

    // Parlex mode writes a "//N=" line before each copy.
    ReferenceRun parlex = reference_parameter_list_run("// head\n@VARARGS\nvoid f@NUM(@FUNCARGS);\n@ENDVAR\n// tail\n", 2);
    EXPECT_EQ(parlex.output, "// head\n//N=0\nvoid f0();\n//N=1\nvoid f1(Param1 p1);\n//N=2\n"
                             "void f2(Param1 p1, Param2 p2);\n// tail\n");
    ReferenceRun unterminated = reference_parameter_list_run("a\n@VARARGS x\nb\n", 1);
    EXPECT_EQ(unterminated.output, "a\n");
    EXPECT_EQ(unterminated.messages, "No matching @ENDVAR !!??\n");
    EXPECT_EQ(unterminated.status, 1);
}

}  // namespace
