// The family mode's copies of a parsed block, through the calls the driver makes: the block
// parsed once for its counts, then a copy for each count in the order given (the driver's
// rising order, and others where a memory kept from copy to copy could tell). Each row is a
// test of its own, named for its rule: the copies, their line shifts where the row gives them,
// and for an error of value its kind and place and an output left as it was.
#include "family/family_expansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace argforge;

// Long items, for the rule on items that do not fit a grown list's sizes.
#define TIMES_10(text) text text text text text text text text text text
#define BYTES_250 TIMES_10(TIMES_10("xx")) TIMES_10("xxxxx")
#define BYTES_300 TIMES_10(TIMES_10("xyz"))

struct WriterCase {
    std::string_view rule;
    std::string_view block;
    std::int32_t count_limit;
    std::initializer_list<std::int64_t> counts;       // in the order the copies are written
    std::initializer_list<std::string_view> copies;   // each count's copy, up to a failing one
    std::initializer_list<std::string_view> shifts;   // each copy's line shifts "copy_at:block_at", when checked
    FailureKind fault = FailureKind::none;            // of the copy for the last count
    std::uint64_t at = no_place;
    std::string_view token = {};
};

using F = FailureKind;

const WriterCase writer_cases[] = {
    // A value that reads i is worked out once for each copy, however often its text stands.
    {"a_value_reading_i_is_worked_out_anew_for_each_copy", "@=i*2@ @=i*2@\n", 3, {0, 1, 2, 1},
     {"0 0\n", "2 2\n", "4 4\n", "2 2\n"}, {}},
    {"a_value_reading_only_N_holds_for_every_copy", "@=N@ @=N-i@ @=N-i@\n", 3, {0, 1, 3},
     {"3 3 3\n", "3 2 2\n", "3 0 0\n"}, {}},
    {"an_expression_in_a_choice_and_a_value_follows_the_copy_in_both", "@?i:%{i+1}|none@ @=i+1@\n", 3, {0, 1, 2},
     {"none 1\n", "2 2\n", "3 3\n"}, {}},
    {"a_value_reading_i_in_a_list_item_follows_the_copy", "@[1..2]%{i}%%|,@\n", 3, {1, 2, 1},
     {"11,12\n", "21,22\n", "11,12\n"}, {}},

    // j with a side that does not read it: the operator applied to j and the side, in order.
    {"j_with_a_side_on_either_hand_keeps_its_order",
     "@[1..3]%{j-1}|,@ @[1..3]%{10-j}|,@ @[1..3]%{2*j}|,@ @[1..3]%{j/2}|,@ @[1..3]%{7/j}|,@\n", 3, {3},
     {"0,1,2 9,8,7 2,4,6 0,1,1 7,3,2\n"}, {}},
    {"j_beside_a_side_that_reads_i_follows_the_copy", "@[1..3]%{i-j}|,@ @[1..3]%{(i+1)*j}|,@ @[1..3]%{j*j-j}|,@\n", 3,
     {1, 3, 2}, {"0,-1,-2 2,4,6 0,2,6\n", "2,1,0 4,8,12 0,2,6\n", "1,0,-1 3,6,9 0,2,6\n"}, {}},

    // A value's digits, written in place: as many as it takes, and a sign.
    {"a_value_takes_as_many_digits_as_it_needs", "@=i@ @=i-1@ @=-i@ @=i*i@\n", 0, {1, 10, 100, 1000000000},
     {"1 0 -1 1\n", "10 9 -10 100\n", "100 99 -100 10000\n",
      "1000000000 999999999 -1000000000 1000000000000000000\n"},
     {}},
    // A token written again in a copy copies what it wrote there, however long, and the room it
    // needs is made.
    {"a_token_written_again_copies_its_long_output",
     "@=i*1000000000000000000@ @?i:" BYTES_300 "|@ @[1..i]%{j}abcdefgh|,@\n"
     "@=i*1000000000000000000@ @?i:" BYTES_300 "|@ @[1..i]%{j}abcdefgh|,@\n",
     3, {1, 2},
     {"1000000000000000000 " BYTES_300 " 1abcdefgh\n1000000000000000000 " BYTES_300 " 1abcdefgh\n",
      "2000000000000000000 " BYTES_300 " 1abcdefgh,2abcdefgh\n2000000000000000000 " BYTES_300 " 1abcdefgh,2abcdefgh\n"},
     {}},

    // Errors of value: in the copy that reaches them, which appends nothing, at the token's "@".
    {"a_division_by_zero_fails_the_copy_that_reaches_it", "@=i@ @=10/(2-i)@\n", 3, {0, 1, 2}, {"0 5\n", "1 10\n"},
     {}, F::division_by_zero, 5, "=10/(2-i)"},
    {"a_division_by_j_zero_fails_at_its_list", "x @[-1..1]%{6/j}|,@\n", 3, {0}, {}, {}, F::division_by_zero, 2,
     "[-1..1]%{6/j}|,"},
    {"an_overflow_in_a_grown_list_fails_the_copy_that_reaches_it", "@=i@ @[1..i]%{j*4611686018427387904}|,@\n", 3,
     {1, 2}, {"1 4611686018427387904\n"}, {}, F::overflow, 5, "[1..i]%{j*4611686018427387904}|,"},
    {"the_number_token_overflows_beyond_32_bits", "@=i@ @$@\n", 0, {2147483647, 2147483648},
     {"2147483647 2147483647\n"}, {}, F::overflow, 5, "$"},
    {"a_plain_block_beyond_32_bits_is_written_by_pieces", "@$@\n", 0, {2147483646, 2147483647, 2147483648},
     {"2147483646\n", "2147483647\n"}, {}, F::overflow, 0, "$"},
    {"a_list_too_long_to_hold_fails_before_it_is_written", "@=i@ @[0..9223372036854775807]x|,@\n", 0, {0}, {}, {},
     F::out_of_memory},

    // A list whose items do not read i is grown from copy to copy and copied from.
    {"a_grown_list_serves_rising_counts", "@[1..i]%{j*j}|,@\n", 3, {0, 1, 2, 3}, {"\n", "1\n", "1,4\n", "1,4,9\n"}, {}},
    {"a_grown_list_serves_falling_counts", "@[1..i]%{j*j}|,@\n", 3, {3, 2, 1, 0, 2},
     {"1,4,9\n", "1,4\n", "1\n", "\n", "1,4\n"}, {}},
    {"an_item_list_grows_from_1_to_i", "@<%{j*10}>|,@\n", 3, {2, 3, 1, 0},
     {"<10>,<20>\n", "<10>,<20>,<30>\n", "<10>\n", "\n"}, {}},
    {"a_grown_list_whose_first_item_moves_up_and_back", "@[i..i+2]%{j*j}|,@\n", 6, {0, 1, 2, 1, 6, 5, 0},
     {"0,1,4\n", "1,4,9\n", "4,9,16\n", "1,4,9\n", "36,49,64\n", "25,36,49\n", "0,1,4\n"}, {}},
    // The items 1 and 2 lie between the copies' lists: 2 would divide by zero.
    {"items_between_two_copies_lists_are_never_made", "@[i..i]%{6/(j-2)}|,@\n", 3, {0, 3, 1}, {"-3\n", "6\n", "-6\n"},
     {}},
    // Item 2 lies between the lists of counts 0 and 1, closer to the second than its length.
    {"items_between_two_copies_lists_are_never_made_when_the_gap_is_short", "@[i*3..i*4+1]%{6/(j-2)}|,@\n", 3,
     {0, 1, 2}, {"-3,-6\n", "6,3,2\n", "1,1,1,0\n"}, {}},
    {"an_item_longer_than_255_bytes_is_written_one_by_one", "@[i..i+1]%{j}" BYTES_300 "|,@\n", 3, {1, 0, 2},
     {"1" BYTES_300 ",2" BYTES_300 "\n", "0" BYTES_300 ",1" BYTES_300 "\n", "2" BYTES_300 ",3" BYTES_300 "\n"}, {}},
    {"a_list_turns_one_by_one_at_its_first_item_past_255_bytes", "@[i..i+1]%{j}" BYTES_250 "|,@\n", 0,
     {99999, 99998},
     {"99999" BYTES_250 ",100000" BYTES_250 "\n", "99998" BYTES_250 ",99999" BYTES_250 "\n"}, {}},

    // Items without values are all the same text.
    {"a_list_of_one_text_is_copied_for_each_item", "@[1..i]ab|, @\n", 7, {0, 1, 2, 7, 4},
     {"\n", "ab\n", "ab, ab\n", "ab, ab, ab, ab, ab, ab, ab\n", "ab, ab, ab, ab\n"}, {}},
    {"a_short_list_without_a_separator_runs_its_items_together", "@[1..3]%{j*i}@ @[i..i+1]x%%@\n", 3, {2, 3},
     {"246 x2x3\n", "369 x3x4\n"}, {}},
    {"empty_items_still_take_their_separators", "@[1..i]|,@ @[1..i]@.\n", 3, {0, 1, 3}, {" .\n", " .\n", ",, .\n"},
     {}},

    // Conditions write only the text they keep: text they skip raises no error of value.
    {"a_line_condition_keeps_or_drops_its_line", "@?i>0@a@=i@\nb\n", 3, {0, 1}, {"b\n", "a1\nb\n"}, {}},
    {"a_line_condition_ends_at_a_line_end_outside_tokens", "@?i@x@?1:y\nz|w@\nnext\n", 3, {0, 1},
     {"next\n", "xy\nz\nnext\n"}, {}},
    {"a_jump_that_lands_ahead_of_a_long_text_writes_all_of_it",
     "@?i>0@a@=i@\nthe text of a line longer than a short copy @=i@ ends here\n"
     "@IF i>0@\nx\n@ELSE@\nanother line of text longer than a short copy @=i@\n@ENDIF@\n",
     3, {0, 1},
     {"the text of a line longer than a short copy 0 ends here\nanother line of text longer than a short copy 0\n",
      "a1\nthe text of a line longer than a short copy 1 ends here\nx\n"},
     {}},
    {"regions_keep_their_branch_and_nest",
     "@IF i==0@\nzero\n@ELSE@\n@IF i==1@\none\n@ELSE@\nmany @=i@\n@ENDIF@\n@ENDIF@\nend\n", 3, {0, 1, 2},
     {"zero\nend\n", "one\nend\n", "many 2\nend\n"}, {}},
    {"text_a_copy_skips_raises_no_error_of_value", "@IF i>0@\n@=6/i@\n@ENDIF@\n@?i@@=12/i@\n@?i:%{18/i}|none@\n", 3,
     {0, 3}, {"none\n", "2\n4\n6\n"}, {}},
    {"a_failing_region_condition_is_named_without_its_line_end", "@IF 1/i@\nx\n@ENDIF@\n", 3, {1, 0}, {"x\n"}, {},
     F::division_by_zero, 0, "IF 1/i"},
    {"a_choice_writes_the_values_of_its_then_or_its_else",
     "@?i>1:%{i} items|one item@; @?i==0:none|%{i*10}@; @?i:100%%|0%%@\n", 3, {0, 1, 2},
     {"one item; none; 0%%\n", "one item; 10; 100%%\n", "2 items; 20; 100%%\n"}, {}},

    // Copies whose conditions have the same outcomes go one route, laid out once: the text a
    // condition that holds leaves joins the next piece's, what a failed one passes is left out.
    {"copies_whose_conditions_agree_go_one_route",
     "@?i%2==0@even @=i@\n@?i%2==1@odd @=i@\n@IF i>1@\nbig @=i*2@\n@ELSE@\nsmall\n@ENDIF@\nend\n", 3,
     {0, 1, 2, 3, 0, 2},
     {"even 0\nsmall\nend\n", "odd 1\nsmall\nend\n", "even 2\nbig 4\nend\n", "odd 3\nbig 6\nend\n",
      "even 0\nsmall\nend\n", "even 2\nbig 4\nend\n"},
     {}},
    {"conditions_within_a_region_part_the_routes",
     "@IF i>0@\n@?i%2==0@even @=i@\n@?i%2==1@odd @=i@\n@ELSE@\nnone\n@ENDIF@\nend\n", 3, {0, 1, 2, 3, 0, 2},
     {"none\nend\n", "odd 1\nend\n", "even 2\nend\n", "odd 3\nend\n", "none\nend\n", "even 2\nend\n"}, {}},
    {"a_route_joins_the_texts_around_a_condition_into_a_long_text",
     "a long line of text ahead of a condition\n@?i>=0@and a long line of text behind it @=i@ @@ @$@\nend\n", 3,
     {0, 1, 2},
     {"a long line of text ahead of a condition\nand a long line of text behind it 0 @ 0\nend\n",
      "a long line of text ahead of a condition\nand a long line of text behind it 1 @ 1\nend\n",
      "a long line of text ahead of a condition\nand a long line of text behind it 2 @ 2\nend\n"},
     {}},
    {"a_fault_of_value_on_a_route_is_named_at_its_token", "@?i>=0@@=10/(2-i)@\n", 3, {0, 1, 2}, {"5\n", "10\n"}, {},
     F::division_by_zero, 7, "=10/(2-i)"},
    {"a_condition_that_fails_on_a_route_is_named_at_its_token", "@?i>=0@a\n@?6/(2-i)@b\n", 3, {0, 1, 2},
     {"a\nb\n", "a\nb\n"}, {}, F::division_by_zero, 9, "?6/(2-i)"},
    // The condition 1/i, in a region no copy enters, would fail at count 0.
    {"a_condition_that_fails_where_no_copy_goes_fails_no_copy",
     "@IF i<0@\n@?1/i@x\n@ENDIF@\n@?i>0@pos @=i@\nend\n", 3, {0, 1, 2, 0},
     {"end\n", "pos 1\nend\n", "pos 2\nend\n", "end\n"}, {}},

    // Line shifts: where a copy has written more or fewer line ends than the block has passed.
    {"a_choice_that_writes_fewer_lines_shifts_behind_it", "@?i:one\ntwo|one@\nx\n", 3, {1, 0},
     {"one\ntwo\nx\n", "one\nx\n"}, {"", "3:16"}},
    {"a_list_that_writes_other_lines_shifts_behind_it", "@[1..i]%%\n|@x\n", 3, {0, 1, 2},
     {"x\n", "1\nx\n", "1\n2\nx\n"}, {"0:12", "", "4:12"}},
    {"a_region_shifts_at_each_of_its_lines", "@IF i@\na\n@ENDIF@\nb\n", 3, {1, 0}, {"a\nb\n", "b\n"},
     {"0:7 2:17", "0:9 0:17"}},

    // A block of iter's forms alone is written by iter's expansion.
    {"a_plain_block_is_written_by_iters_expansion", "@a%%|,@ @$*2@\n", 3, {0, 2, 1}, {" 0\n", "a1,a2 4\n", "a1 2\n"},
     {}},
    {"a_plain_block_shifts_where_its_list_writes_other_lines", "@a%%\n|@x\n", 3, {2, 1, 0},
     {"a1\na2\nx\n", "a1\nx\n", "x\n"}, {"6:7", "", "0:7"}},
};

std::string shifts_text(const std::vector<LineShift>& shifts) {
    std::string text;
    for (const LineShift& shift : shifts) {
        if (!text.empty()) text += ' ';
        text += std::to_string(shift.copy_at) + ":" + std::to_string(shift.block_at);
    }
    return text;
}

// What the copies of a row gave.
struct Written {
    std::vector<std::string> copies;
    std::vector<std::string> shifts;
    Failure failure;
    bool output_kept = true;  // a failing copy left the output as it was
};

// Parses the block for the row's counts and writes its copies one after the other into one
// output, as the driver does; stops at the first failure.
Written write_copies(const WriterCase& row, bool with_shifts) {
    Written written;
    FamilyMemory memory;
    CountedCopyMemory counted_copy;
    CountRange range{std::min(row.counts), std::max(row.counts)};
    written.failure = parse_family_block(row.block, range, memory);
    if (failed(written.failure)) return written;
    std::string out = "before\n";
    for (std::int64_t count : row.counts) {
        const std::string before = out;
        std::vector<LineShift> shifts;
        written.failure = expand_family(row.block, count, row.count_limit, out, memory, counted_copy,
                                       with_shifts ? &shifts : nullptr);
        if (failed(written.failure)) {
            written.output_kept = out == before;
            break;
        }
        written.copies.push_back(out.substr(before.size()));
        written.shifts.push_back(shifts_text(shifts));
    }
    return written;
}

class FamilyCopyWriter : public testing::TestWithParam<std::size_t> {};

TEST_P(FamilyCopyWriter, FollowsItsRule) {
    const WriterCase& row = writer_cases[GetParam()];
    ASSERT_EQ(row.copies.size() + (row.fault == F::none ? 0 : 1), row.counts.size()) << "a copy for each count";
    // The copies are the same whether line shifts are asked for or not.
    for (bool with_shifts : {false, true}) {
        SCOPED_TRACE(with_shifts ? "with line shifts" : "without line shifts");
        Written written = write_copies(row, with_shifts);
        EXPECT_EQ(written.copies, std::vector<std::string>(row.copies.begin(), row.copies.end()));
        EXPECT_EQ(written.failure.kind, row.fault);
        EXPECT_EQ(written.failure.at, row.at);
        EXPECT_EQ(written.failure.token, row.token);
        EXPECT_TRUE(written.output_kept) << "a failing copy appends nothing";
        if (with_shifts && row.shifts.size() != 0) {
            EXPECT_EQ(written.shifts, std::vector<std::string>(row.shifts.begin(), row.shifts.end()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FamilyCopyWriter, testing::Range(std::size_t{0}, std::size(writer_cases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(writer_cases[info.param].rule);
                         });

// A value's digits are counted before they are written where they go: every count of digits, on
// both sides of each power of ten, and the largest and least values, as printf's "%lld" writes them.
TEST(FamilyValue, TakesTheDigitsOfEachPowerOfTenAndTheExtremes) {
    const std::string_view block = "@=i-1@ @=i@ @=-i@ @=1-i@ @=9223372036854775807@ @=-9223372036854775807-1@\n";
    std::vector<std::int64_t> counts;
    for (std::int64_t power = 1;; power *= 10) {
        counts.push_back(power);
        if (power == 1000000000000000000) break;
    }
    FamilyMemory memory;
    CountedCopyMemory counted_copy;
    ASSERT_FALSE(failed(parse_family_block(block, {counts.front(), counts.back()}, memory)));
    for (std::int64_t count : counts) {
        std::string out;
        ASSERT_FALSE(failed(expand_family(block, count, 3, out, memory, counted_copy, nullptr)));
        EXPECT_EQ(out, std::to_string(count - 1) + " " + std::to_string(count) + " " + std::to_string(-count) + " " +
                           std::to_string(1 - count) + " 9223372036854775807 -9223372036854775808\n");
    }
}

// Jumps over as many pieces as a piece's reach holds, and one more, which a copy finds through
// the jump's record: a line condition and an "@IF" line over "@@" tokens, a piece each, with the
// text behind them written from where the jump lands.
struct FarJumpCase {
    std::string_view rule;
    std::string_view head;      // ahead of the "@@" tokens
    std::string_view tail;      // behind them
    std::size_t beyond;         // the pieces the jump goes over past the most that fit a reach
    std::string_view skipped;   // the copy for count 0
    std::string_view tail_kept; // for count 1, behind the "@" of each token
};

// The pieces a jump goes over from a line condition at the block's start to the text behind its
// line: the condition and the tokens.
constexpr std::size_t most_reached_tokens = (piece_reach_limit - 1) / sizeof(Piece) - 1;

const FarJumpCase far_jump_cases[] = {
    {"a_line_condition_at_the_farthest_reach_lands_behind_its_line", "@?i>0@", "\nafter @=i@\n", 0, "after 0\n",
     "\nafter 1\n"},
    {"a_line_condition_past_the_farthest_reach_lands_through_its_jump", "@?i>0@", "\nafter @=i@\n", 1,
     "after 0\n", "\nafter 1\n"},
    {"an_if_line_past_the_farthest_reach_lands_on_its_else", "@IF i>0@\n", "\n@ELSE@\nno @=i@\n@ENDIF@\nend\n", 1,
     "no 0\nend\n", "\nend\n"},
};

class FamilyFarJump : public testing::TestWithParam<std::size_t> {};

TEST_P(FamilyFarJump, LandsWhereItsRecordSays) {
    const FarJumpCase& row = far_jump_cases[GetParam()];
    const std::size_t tokens = most_reached_tokens + row.beyond;
    std::string block(row.head);
    for (std::size_t k = 0; k < tokens; ++k) block += "@@";
    block += row.tail;
    FamilyMemory memory;
    CountedCopyMemory counted_copy;
    ASSERT_FALSE(failed(parse_family_block(block, {0, 2}, memory)));
    const std::string kept = std::string(tokens, '@') + std::string(row.tail_kept);
    for (std::int64_t count : {0, 1, 0}) {
        std::string out;
        ASSERT_FALSE(failed(expand_family(block, count, 2, out, memory, counted_copy, nullptr)));
        EXPECT_EQ(out, count == 0 ? std::string(row.skipped) : kept) << "count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FamilyFarJump, testing::Range(std::size_t{0}, std::size(far_jump_cases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(far_jump_cases[info.param].rule);
                         });

// A block whose copies go more ways than a block lays out routes for: a line condition "i==k"
// for each k < 40, so that each of those counts' copies goes a way of its own; then many counts
// that go one way, which gets its route late, and counts that come back.
TEST(FamilyRoutes, CopiesGoingMoreWaysThanRoutesKeepTheirText) {
    std::string block;
    for (int k = 0; k < 40; ++k) block += "@?i==" + std::to_string(k) + "@line " + std::to_string(k) + "\n";
    block += "end @=i@\n";
    FamilyMemory memory;
    CountedCopyMemory counted_copy;
    ASSERT_FALSE(failed(parse_family_block(block, {0, 1500}, memory)));
    std::vector<std::int64_t> counts;
    for (std::int64_t count = 0; count <= 1500; ++count) counts.push_back(count);
    counts.insert(counts.end(), {39, 2, 1, 0, 1500});
    for (std::int64_t count : counts) {
        std::string out;
        ASSERT_FALSE(failed(expand_family(block, count, 1500, out, memory, counted_copy, nullptr)));
        const std::string line = count < 40 ? "line " + std::to_string(count) + "\n" : "";
        ASSERT_EQ(out, line + "end " + std::to_string(count) + "\n") << "count " << count;
    }
}

// A block whose copies seldom go a way twice, "i%k==0" for k = 2 to 13, stops looking for
// routes after a while; its copies stay as they are.
TEST(FamilyRoutes, CopiesOfABlockThatStopsLookingForRoutesKeepTheirText) {
    std::string block;
    for (int k = 2; k <= 13; ++k) block += "@?i%" + std::to_string(k) + "==0@by " + std::to_string(k) + "\n";
    FamilyMemory memory;
    CountedCopyMemory counted_copy;
    ASSERT_FALSE(failed(parse_family_block(block, {0, 600}, memory)));
    for (std::int64_t count = 0; count <= 600; ++count) {
        std::string out;
        ASSERT_FALSE(failed(expand_family(block, count, 600, out, memory, counted_copy, nullptr)));
        std::string expected;
        for (int k = 2; k <= 13; ++k)
            if (count % k == 0) expected += "by " + std::to_string(k) + "\n";
        ASSERT_EQ(out, expected) << "count " << count;
    }
}

// A list whose items do not read i, grown from copy to copy and copied from, against its twin
// whose items read i (as "+i*0") and are made anew for each copy: lists long enough to pass
// the grown list's marks, items of several sizes, first items that move both ways.
struct TwinCase {
    std::string_view rule;
    std::string_view grown;
    std::string_view one_by_one;
    std::initializer_list<std::int64_t> counts;
};

const TwinCase twin_cases[] = {
    {"a_first_item_moved_past_marks_is_found_from_the_mark_before_it", "@[i*50..i*50+149]%{j*j}|, @",
     "@[i*50..i*50+149]%{j*j+i*0}|, @", {0, 1, 2, 3, 1, 0, 3}},
    {"an_item_list_grows_and_shrinks_across_marks", "@x%{j*j}y|;@", "@x%{j*j+i*0}y|;@", {200, 3, 130, 64, 65, 0, 300}},
    {"items_without_a_separator_end_where_the_next_begins", "@[i..2*i]%{j}@", "@[i..2*i]%{j+i*0}@",
     {70, 100, 63, 129, 128}},
    {"a_list_past_the_text_a_grown_list_holds_goes_on_item_by_item", "@[1..i]%{j}|, @", "@[1..i]%{j+i*0}|, @",
     {200000, 90000, 3, 250000}},
    {"a_first_item_moved_past_what_a_grown_list_holds_is_made_anew", "@[i..i+200000]%{j}|;@",
     "@[i..i+200000]%{j+i*0}|;@", {0, 1, 190000, 200000, 5}},
};

std::vector<std::string> twin_copies(std::string_view block, std::initializer_list<std::int64_t> counts) {
    FamilyMemory memory;
    CountedCopyMemory counted_copy;
    std::vector<std::string> copies;
    CountRange range{std::min(counts), std::max(counts)};
    if (failed(parse_family_block(block, range, memory))) return {"parse failed"};
    for (std::int64_t count : counts) {
        std::string out;
        if (failed(expand_family(block, count, 0, out, memory, counted_copy, nullptr))) out = "failed";
        copies.push_back(out);
    }
    return copies;
}

class FamilyGrownList : public testing::TestWithParam<std::size_t> {};

TEST_P(FamilyGrownList, CopiesWhatItemsMadeAnewWrite) {
    const TwinCase& row = twin_cases[GetParam()];
    std::vector<std::string> grown = twin_copies(row.grown, row.counts);
    EXPECT_EQ(grown, twin_copies(row.one_by_one, row.counts));
    EXPECT_GT(grown.back().size(), 300U) << "long enough to pass a mark";
}

INSTANTIATE_TEST_SUITE_P(Rules, FamilyGrownList, testing::Range(std::size_t{0}, std::size(twin_cases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(twin_cases[info.param].rule);
                         });

}  // namespace
