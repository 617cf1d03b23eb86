// The family mode's block parse on its own: which pieces a block is taken apart into (kind and
// text), and which fault it reports when it has several (the first in text order, an unmatched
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
    PieceKind kind;
    std::string_view text;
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
    // Pieces: text between tokens, a token from its "@" to the one that closes it.
    {"text_and_a_value_split_at_the_tokens_ats", "a@=i@b\n", {{K::text, "a"}, {K::value, "@=i@"}, {K::text, "b\n"}}},
    {"an_empty_token_writes_one_at", "@@@=i@", {{K::text, "@"}, {K::value, "@=i@"}}},
    {"percent_at_in_a_token_is_an_at_not_its_end", "@?i:a%@b|c@", {{K::choice, "a@b"}}},
    {"an_inline_condition_splits_at_its_last_bar", "@?i:a|b|c@", {{K::choice, "a|b"}}},
    {"a_bar_inside_braces_does_not_end_a_list_item", "@[1..2]x%{i||j}@", {{K::ranged_list, "x%{i||j}"}}},
    {"a_doubled_percent_is_taken_before_a_brace", "@[1..2]%%{x|y}@", {{K::ranged_list, "%%{x"}}},
    {"a_line_condition_ends_its_text_at_its_line_end",
     "@?i>1@a\nb\n",
     {{K::line_condition, "@?i>1@"}, {K::text, "a\n"}, {K::text, "b\n"}}},
    {"region_lines_are_pieces_of_their_own",
     "@IF i@\na\n@ELSE@\nb\n@ENDIF@\n",
     {{K::region_if, "@IF i@"}, {K::text, "a\n"}, {K::region_else, "@ELSE@"}, {K::text, "b\n"},
      {K::region_end, "@ENDIF@"}}},

    // Faults: the first in text order, whatever its kind.
    {"a_bad_expression_ahead_of_a_misplaced_region_token_wins", "@=(@ @ELSE@", {}, FailureKind::bad_expression, 0},
    {"a_misplaced_region_token_ahead_of_a_bad_expression_wins", "@ELSE@ x @=(@", {}, FailureKind::misplaced_region,
     0},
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

std::string kind_and_text(PieceKind kind, std::string_view text) {
    return std::to_string(static_cast<int>(kind)) + ":" + std::string(text);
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
    for (const ExpectedPiece& piece : expected.pieces) want.push_back(kind_and_text(piece.kind, piece.text));
    std::vector<std::string> got;
    for (const Piece& piece : memory.pieces) got.push_back(kind_and_text(piece.kind, piece.text));
    EXPECT_EQ(got, want) << expected.block;
}

INSTANTIATE_TEST_SUITE_P(Rules, FamilyBlockParse, testing::Range(std::size_t{0}, std::size(block_cases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(block_cases[info.param].rule);
                         });

}  // namespace
