// The family mode's block parse on its own: which pieces a block is taken apart into (the text
// each writes as it stands, its kind and its token, or a choice's THEN or a list's item), and which fault it reports when it has several (the first in text order, an unmatched
// region line only when there is no other). Each row is a test of its own, named for its rule.
#include "family/block_parse.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace argforge;

struct ExpectedPiece {
    std::string_view text;
    PieceKind kind;
    std::string_view token;  // a choice's THEN, a list's item
};

struct BlockCase {
    std::string_view rule;
    std::string_view block;
    std::initializer_list<ExpectedPiece> pieces;  // checked when the block has no fault
    FailureKind fault = FailureKind::none;
    std::uint64_t at = no_place;
};

using K = PieceKind;

const BlockCase block_cases[] = {
    // Pieces: the text ahead of a token and the token from its "@" to the one that closes it.
    {"text_goes_into_the_piece_of_the_token_behind_it", "a@=i@b\n", {{"a", K::value, "@=i@"}, {"b\n", K::text, ""}}},
    {"an_empty_token_writes_one_at", "@@@=i@", {{"", K::at_sign, "@@"}, {"", K::value, "@=i@"}}},
    {"percent_at_in_a_token_is_an_at_not_its_end", "@?i:a%@b|c@", {{"", K::choice, "a@b"}}},
    {"an_inline_condition_splits_at_its_last_bar", "@?i:a|b|c@", {{"", K::choice, "a|b"}}},
    {"a_bar_inside_braces_does_not_end_a_list_item", "@[1..2]x%{i||j}@", {{"", K::ranged_list, "x%{i||j}"}}},
    {"a_doubled_percent_is_taken_before_a_brace", "@[1..2]%%{x|y}@", {{"", K::ranged_list, "%%{x"}}},
    // An item with "%@" is a copy with "@" in its place: its expressions are found in that copy.
    {"an_expression_written_twice_in_an_item_with_percent_at_is_read_from_its_copy", "@[1..2]%{i*2}%@%{i*2}@",
     {{"", K::ranged_list, "%{i*2}@%{i*2}"}}},
    {"a_line_condition_ends_its_text_at_its_line_end",
     "@?i>1@a\nb\n",
     {{"", K::line_condition, "@?i>1@"}, {"a\n", K::text, ""}, {"b\n", K::text, ""}}},
    {"text_after_a_line_conditions_line_end_goes_on_into_the_next_token",
     "x\n@?i>1@a\nb@=i@c\n",
     {{"x\n", K::line_condition, "@?i>1@"}, {"a\n", K::text, ""}, {"b", K::value, "@=i@"}, {"c\n", K::text, ""}}},
    {"region_lines_are_pieces_of_their_own_without_text_ahead",
     "x\n@IF i@\na\n@ELSE@\nb@=i@\n@ENDIF@\n",
     {{"x\n", K::text, ""}, {"", K::region_if, "@IF i@\n"}, {"a\n", K::text, ""}, {"", K::region_else, "@ELSE@\n"},
      {"b", K::value, "@=i@"}, {"\n", K::text, ""}, {"", K::region_end, "@ENDIF@\n"}}},

    // Faults: the first in text order, whatever its kind.
    {"a_bad_expression_ahead_of_a_misplaced_region_token_wins", "@=(@ @ELSE@", {}, FailureKind::bad_expression, 0},
    {"a_misplaced_region_token_ahead_of_a_bad_expression_wins", "@ELSE@ x @=(@", {}, FailureKind::misplaced_region,
     0},
    // Tokens and expressions are found by their texts in one table: a list item's "%{%@=1%@}"
    // is the expression "@=1@", no value token of that text.
    {"an_expression_is_never_taken_for_a_token_of_its_text", "@=1@ @x%{%@=1%@}@", {}, FailureKind::bad_expression, 5},
    {"a_line_condition_after_text_on_its_line_is_misplaced", "a @?i@\n", {}, FailureKind::misplaced_condition, 2},
    {"a_region_line_with_blanks_around_it_is_a_fault", "@=i@\n @ENDIF@\n", {}, FailureKind::blanks_around_marker,
     5},
    {"an_unclosed_token_is_placed_at_its_at", "@=i@ @=j\n", {}, FailureKind::unclosed_token, 5},
    {"tokens_do_not_pair_across_a_region_line", "a @=i\n@IF i@\n@=i@\n@ENDIF@\n", {}, FailureKind::unclosed_token, 2},
    {"a_second_else_is_unmatched", "@IF i@\n@ELSE@\n@ELSE@\n@ENDIF@\n", {}, FailureKind::unmatched_region, 14},

    // An unmatched region line counts only when the block has no other fault.
    {"an_unmatched_region_line_gives_way_to_a_later_fault", "@ENDIF@\n@=(@\n", {}, FailureKind::bad_expression, 8},
    {"an_unmatched_region_line_alone_is_the_fault", "@ENDIF@\n@=i@\n", {}, FailureKind::unmatched_region, 0},
    {"an_unclosed_if_is_unmatched_at_its_line", "@=i@\n@IF i@\n", {}, FailureKind::unmatched_region, 5},
};

std::string describe(std::string_view text, PieceKind kind, std::string_view token) {
    return std::string(text) + "|" + std::to_string(static_cast<int>(kind)) + "|" + std::string(token);
}

// The pieces of a parsed block as ExpectedPiece shows them.
std::vector<std::string> pieces_of(std::string_view block, const FamilyMemory& memory) {
    std::vector<std::string> pieces;
    std::size_t position = 0;
    for (const Piece& piece : memory.pieces) {
        const std::size_t size = token_size(memory, piece);
        std::string_view token = block.substr(position + piece.text, size);
        if (piece.kind == PieceKind::choice) token = memory.choices[piece.index].then;
        if (piece.kind == PieceKind::list || piece.kind == PieceKind::item_list || piece.kind == PieceKind::ranged_list)
            token = memory.lists[piece.index].item;
        pieces.push_back(describe(block.substr(position, piece.text), piece.kind, token));
        position += piece.text + size;
    }
    return pieces;
}

class FamilyBlockParse : public testing::TestWithParam<std::size_t> {};

TEST_P(FamilyBlockParse, FollowsItsRule) {
    const BlockCase& expected = block_cases[GetParam()];
    FamilyMemory memory;
    Failure failure = parse_family_block(expected.block, {0, 3}, memory);
    EXPECT_EQ(failure.kind, expected.fault) << expected.block;
    EXPECT_EQ(failure.at, expected.at) << expected.block;
    if (expected.fault != FailureKind::none) return;
    std::vector<std::string> want;
    for (const ExpectedPiece& piece : expected.pieces) want.push_back(describe(piece.text, piece.kind, piece.token));
    EXPECT_EQ(pieces_of(expected.block, memory), want) << expected.block;
}

// A block holds one record for each text of value, number, choice or list token, however often
// it is written.
TEST(FamilyBlockParseMemory, a_token_written_again_shares_its_record) {
    std::string block;
    for (int k = 0; k < 100; ++k) block += "@?i>1:a|b@ @[1..i]x%{j}|,@ @p%%|,@ @=i*2@ @$+1@\n";
    FamilyMemory memory;
    ASSERT_EQ(parse_family_block(block, {0, 3}, memory).kind, FailureKind::none);
    EXPECT_EQ(memory.pieces.size(), 501u);
    EXPECT_EQ(memory.values.size(), 1u);
    EXPECT_EQ(memory.numbers.size(), 1u);
    EXPECT_EQ(memory.choices.size(), 1u);
    EXPECT_EQ(memory.lists.size(), 2u);
}

// A list whose items do not read i keeps a grown list only in a block written for three counts
// or more: for one or two, it would spare one copy at most.
TEST(FamilyBlockParseMemory, a_block_written_for_two_counts_keeps_no_grown_list) {
    const std::string_view block = "@[1..3]%{j*2}|,@ @x%{j}|;@\n";
    FamilyMemory memory;
    ASSERT_EQ(parse_family_block(block, {0, 1}, memory).kind, FailureKind::none);
    EXPECT_EQ(memory.grown.size(), 0u);
    ASSERT_EQ(parse_family_block(block, {0, 2}, memory).kind, FailureKind::none);
    EXPECT_EQ(memory.grown.size(), 2u);
}

// A parse bounded in its records per byte gives up on a block of tokens that all differ, whose
// records outgrow the block, and keeps a block whose tokens repeat, held once each.
TEST(FamilyBlockParseMemory, a_bounded_parse_gives_up_only_where_records_outgrow_the_block) {
    std::string distinct;
    std::string repeated;
    for (int k = 0; k < 3000; ++k) {
        distinct += "a@=i+" + std::to_string(k) + "@ @?i>" + std::to_string(k) + ":x|y@;";
        repeated += "a@=i+1@ @?i>0:x|y@ @[1..2]t%%|,@;";
    }
    FamilyMemory memory;
    bool gave_up = false;
    ASSERT_EQ(parse_family_block_within(distinct, {0, 3}, 1000, 4, memory, gave_up).kind, FailureKind::none);
    EXPECT_TRUE(gave_up);
    EXPECT_LT(memory.values.size(), 200u);
    ASSERT_EQ(parse_family_block_within(repeated, {0, 3}, 1000, 4, memory, gave_up).kind, FailureKind::none);
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(memory.pieces.size(), 9001u);
}

INSTANTIATE_TEST_SUITE_P(Rules, FamilyBlockParse, testing::Range(std::size_t{0}, std::size(block_cases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(block_cases[info.param].rule);
                         });

}  // namespace
