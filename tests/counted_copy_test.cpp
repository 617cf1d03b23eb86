#include "counted_copy/token_expansion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

struct CopyCase {
    std::string block;
    std::int32_t count;
    std::string expected;
};

std::string expand(const std::string& block, std::int32_t count) {
    std::string copy = "left over from before";
    std::string message = expand_counted_copy(block, count, copy);
    EXPECT_EQ(message, "") << block;
    return copy;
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
        std::string message;
    } cases[] = {
        {"a @b@ c @ d\n", "No ending @"},
        {"@@@\n", "No ending @"},
        {"@$+x@\n", "Bad operand in @$+x@\n"},
        {"@$* @\n", "Bad operand in @$* @\n"},
        {"@$+- 2@\n", "Bad operand in @$+- 2@\n"},
        {"@$+2147483648@\n", "Bad operand in @$+2147483648@\n"},
        {"@$*-2147483649@\n", "Bad operand in @$*-2147483649@\n"},
        {"@$+99999999999999999999@\n", "Bad operand in @$+99999999999999999999@\n"},
        {"@$+x@ @\n", "Bad operand in @$+x@\n"},
        {"@$*\n@ @$+y@\n", "Bad operand in @$*\n@\n"},
    };
    for (const auto& c : cases) {
        std::string copy;
        EXPECT_EQ(expand_counted_copy(c.block, 0, copy), c.message) << c.block;
        EXPECT_EQ(counted_copy_fault(c.block), c.message) << c.block;
    }
}

TEST(CountedCopy, WideBlockExpandsInLinearTime) {
    std::string block;
    for (int i = 0; i < 100000; ++i) block += "f(@T%% t%%|, @);\n";  // about 1.7 MB
    auto start = std::chrono::steady_clock::now();
    std::string copy;
    for (std::int32_t count = 0; count <= 3; ++count) ASSERT_EQ(expand_counted_copy(block, count, copy), "");
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(copy.size(), 100000 * std::string("f(T1 t1, T2 t2, T3 t3);\n").size());
#ifdef __SANITIZE_ADDRESS__
    // Sanitized code runs many times slower; the time says nothing about the algorithm there.
    (void)seconds;
#else
    EXPECT_LT(seconds.count(), 1.0);
#endif
}

}  // namespace

namespace {

// The driver parses a block once and asks for its counts in turn; each copy must equal the
// one expanded from scratch, whatever order the counts come in.
TEST(CountedCopy, ParsedBlockGivesTheSameCopiesInAnyOrder) {
    const std::string block = "f@$@(@T%% t%%|, @) @x%%%|;@ @, const@ @$*-3@\n@a%%\n|\n@";
    CountedCopyBlock parsed = parse_counted_copy_block(block);
    ASSERT_EQ(parsed.fault, "");
    for (std::int32_t count : {0, 1, 2, 9, 10, 12, 3, 13, 11, 20, 0, 9}) {
        std::string expected;
        ASSERT_EQ(expand_counted_copy(block, count, expected), "");
        std::string copy = "kept ";
        append_counted_copy(parsed, count, copy);
        EXPECT_EQ(copy, "kept " + expected) << count;
    }
    std::string copy;
    expand_counted_copy(block, 3, copy);
    EXPECT_EQ(copy, "f3(T1 t1, T2 t2, T3 t3) x1%;x2%;x3% , const -9\na1\n\na2\n\na3\n");
}

// The driver parses each block into the memory of the one before; nothing of that one's
// lists may show in the next one's copies.
TEST(CountedCopy, ReusedParsedBlockStartsItsListsAfresh) {
    CountedCopyBlock parsed;
    for (std::string block : {"f(@int a%%|, @);\n", "g(@T%%|, @) @U%%@;\n"}) {
        parse_counted_copy_block(block, parsed);
        ASSERT_EQ(parsed.fault, "");
        for (std::int32_t count = 0; count <= 10; ++count) {
            std::string expected;
            ASSERT_EQ(expand_counted_copy(block, count, expected), "");
            std::string copy;
            append_counted_copy(parsed, count, copy);
            EXPECT_EQ(copy, expected) << block << count;
        }
    }
}

// Lists are kept by token text and count from copy to copy: tokens of one length but other
// text, and the same token for another count, must each get their own list.
TEST(CountedCopy, RecentListsAreKeptByTokenAndCount) {
    const std::string first = "@a%%|,@ @b%%|,@ @a%%|,@\n";
    const std::string second = "@b%%|,@ @a%%|;@ @c%%|,@ @d%%|,@ @e%%|,@\n";
    RecentLists recent;
    for (std::int32_t count : {1, 2, 2, 3, 1, 8, 2}) {
        for (const std::string& block : {first, second}) {
            std::string expected;
            ASSERT_EQ(expand_counted_copy(block, count, expected), "");
            std::string copy = "kept ";
            ByteWriter writer = start_writing(copy);
            write_counted_copy_once(block, count, recent, writer);
            finish_writing(writer);
            EXPECT_EQ(copy, "kept " + expected) << block << count;
        }
    }
    std::string copy;
    expand_counted_copy(second, 2, copy);
    EXPECT_EQ(copy, "b1,b2 a1;a2 c1,c2 d1,d2 e1,e2\n");
}

}  // namespace
