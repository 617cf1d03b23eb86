#include "counted_copy/token_expansion.h"
#include "reference/reference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace argforge;

struct CopyCase {
    std::string block;
    std::int32_t count;
    std::string expected;
};

// The copy is appended: what out held before stays in front of it.
std::string expand(const std::string& block, std::int32_t count) {
    std::string out = "kept ";
    CountedCopyMemory memory;
    EXPECT_EQ(expand_counted_copy(block, count, out, memory).kind, FailureKind::none) << block;
    EXPECT_EQ(out.substr(0, 5), "kept ") << block;
    return out.substr(5);
}

TEST(CountedCopy, NumberTokens) {
    const CopyCase cases[] = {
        {"@$@\n", 0, "0\n"},
        {"@$@\n", 3, "3\n"},
        {"@$+1@\n", 0, "1\n"},
        {"@$+1@\n", 4, "5\n"},
        {"@$*2@\n", 3, "6\n"},
        {"@$*-1@\n", 4, "-4\n"},
        {"@$-1@\n", 3, "3\n"},            // "-" is no operator
        {"@$+@ @$5@\n", 5, "5 5\n"},      // two characters: the count alone
        {"@$+ -2@\n", 5, "3\n"},
        {"@$+7x@ @$+2|, @\n", 1, "8 3\n"},
        {"@$+010@\n", 0, "10\n"},
        {"@$+0x10@\n", 2, "2\n"},
        {"T@$@ = @$*3@\n", 2, "T2 = 6\n"},
        {"@$+\n2@\n", 1, "3\n"},          // a token spanning two lines
        {"@$-x@ @$/ @\n", 7, "7 7\n"},    // other operators never read the operand
        {"@$+2147483647@\n", 1, "-2147483648\n"},
        {"@$*65536@\n", 65536, "0\n"},
        {"@$+-2147483648@\n", 0, "-2147483648\n"},
        {"@$+\t\r\v\f 4@\n", 0, "4\n"},
        {"@$++3@\n", 1, "4\n"},         // an explicit plus sign
        {"@$*9@\n", 2, "18\n"},         // a first digit of 9
    };
    for (const CopyCase& c : cases) EXPECT_EQ(expand(c.block, c.count), c.expected) << c.block;
}

TEST(CountedCopy, ListTokens) {
    const CopyCase cases[] = {
        {"f(@int a%%|, @);\n", 0, "f();\n"},
        {"f(@int a%%|, @);\n", 1, "f(int a1);\n"},
        {"f(@int a%%|, @);\n", 3, "f(int a1, int a2, int a3);\n"},
        {"@p%%@ @p%%|@\n", 3, "p1p2p3 p1p2p3\n"},
        {"@a%%@\n", 10, "a1a2a3a4a5a6a7a8a9a10\n"},
        {"x@, const@y\n", 0, "xy\n"},
        {"x@, const@y\n", 2, "x, consty\n"},
        {"@a|b@\n", 2, "a\n"},
        {"@x%y|, @\n", 2, "x%y\n"},     // one "%" does not number the item
        // a list written earlier in the copy is copied only for the same token text
        {"@a%%|,@ @b%%|,@ @a%%|,@ @a%%|;@ @c%%|,@ @d%%|,@ @e%%|,@ @a%%|,@ @b%%|,@\n", 2,
         "a1,a2 b1,b2 a1,a2 a1;a2 c1,c2 d1,d2 e1,e2 a1,a2 b1,b2\n"},
        {"(@x%%|y|, @)\n", 2, "(x1|y, x2|y)\n"},
        {"(@T%%|, %%@)\n", 2, "(T1, %%T2)\n"},
        {"@%%%@\n", 1, "1%\n"},
        {"@%%%%@\n", 2, "1122\n"},
        {"a@@b a@|@b\n", 3, "ab ab\n"},
        {"@ $@\n", 0, "\n"},
        {"@ $@\n", 2, " $\n"},
        {"@int a%%;\n@\n", 2, "int a1;\nint a2;\n\n"},
        {"@int a%%;\n@\n", 0, "\n"},
        {"", 4, ""},
        {"no tokens\r\n", 2, "no tokens\r\n"},
        {std::string("@\0%%|\0@\n", 8), 2, std::string("\0" "1\0\0" "2\n", 6)},
    };
    for (const CopyCase& c : cases) EXPECT_EQ(expand(c.block, c.count), c.expected) << c.block;
}

TEST(CountedCopy, ReportsTheFirstFaultFromLeftToRight) {
    const struct {
        std::string block;
        FailureKind kind;
        std::string bad_token;
    } cases[] = {
        {"a @b@ c @ d\n", FailureKind::unclosed_token, ""},
        {"@@@\n", FailureKind::unclosed_token, ""},
        {"@$+x@\n", FailureKind::bad_operand, "$+x"},
        {"@$* @\n", FailureKind::bad_operand, "$* "},
        {"@$+- 2@\n", FailureKind::bad_operand, "$+- 2"},
        {"@$+2147483648@\n", FailureKind::bad_operand, "$+2147483648"},
        {"@$*-2147483649@\n", FailureKind::bad_operand, "$*-2147483649"},
        {"@$+99999999999999999999@\n", FailureKind::bad_operand, "$+99999999999999999999"},
        {"@$+x@ @\n", FailureKind::bad_operand, "$+x"},
        {"@a%%|,@ @$*\n@ @$+y@\n", FailureKind::bad_operand, "$*\n"},
        {"@a%%|,@ @$+1@ @\n", FailureKind::unclosed_token, ""},
    };
    for (const auto& c : cases) {
        std::string out = "kept";
        CountedCopyMemory memory;
        Failure failure = expand_counted_copy(c.block, 2, out, memory);
        EXPECT_EQ(failure.kind, c.kind) << c.block;
        EXPECT_EQ(failure.token, c.bad_token) << c.block;
        EXPECT_EQ(out, "kept") << c.block;  // nothing of the faulty copy
    }
}

// Lists grown for one count serve every lower count as prefixes, whatever the order of counts;
// a block's last copy, for any count, writes from them and after them without growing any.
TEST(CountedCopy, MemorySharedByCountsInAnyOrder) {
    const std::string blocks[] = {
        "f(@int a%%|, @); g(@T%%|, @) h(@int a%%|, @) @x%%y%%|;@ @%%%@ @a|b@\n",
        "@p%%@ @q%%|@\n@$*2@ @T%% t%%|,\n @\n",
    };
    for (const std::string& block : blocks) {
        CountedCopyMemory memory;
        // Lower counts after higher ones whose lists hold numbers of one to four digits.
        for (std::int32_t count : {0, 3, 1, 12, 9, 10, 100, 2, 0, 101, 99, 120, 100, 1005, 1000, 999, 1001, 120}) {
            std::string out, expected, message;
            ASSERT_TRUE(reference_counted_copy(block, count, expected, message));
            CountedCopyMemory last = memory;
            last.last_count = count;
            std::string last_out;
            EXPECT_EQ(expand_counted_copy(block, count, last_out, last).kind, FailureKind::none);
            EXPECT_EQ(last_out, expected) << block << count << " as the last copy";
            ASSERT_EQ(last.lists.size(), memory.lists.size()) << block << count;
            for (std::size_t i = 0; i < last.lists.size(); ++i)
                EXPECT_EQ(last.lists[i].text, memory.lists[i].text) << block << count << " list " << i;
            EXPECT_EQ(expand_counted_copy(block, count, out, memory).kind, FailureKind::none);
            EXPECT_EQ(out, expected) << block << count;
        }
    }
}

TEST(CountedCopy, WideBlock) {
    std::string block;
    for (int i = 0; i < 100000; ++i) block += "f(@T%% t%%|, @);\n";  // about 1.7 MB
    std::string copy = expand(block, 3);
    EXPECT_EQ(copy.size(), 100000 * std::string("f(T1 t1, T2 t2, T3 t3);\n").size());
    EXPECT_EQ(copy.substr(copy.size() - 24), "f(T1 t1, T2 t2, T3 t3);\n");
}

}  // namespace
