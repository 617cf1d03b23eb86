// The family mode's expressions parsed and evaluated on their own, with i = 2, N = 3 and j = 5:
// the rules of 64-bit arithmetic at its ends, of "&&" and "||", and of where an expression ends.
// Each row is a test of its own, named for its rule, so that a crash in one names that rule.
#include "family/expression.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace argforge;

enum class Outcome { value, overflow, division_by_zero, syntax_error };

struct ExpressionCase {
    std::string_view rule;
    std::string_view text;
    Outcome outcome;
    std::int64_t value = 0;
};

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

constexpr ExpressionCase expression_cases[] = {
    // A literal: its first 18 digits are read unchecked, any more with a check of each.
    {"a_literal_of_nineteen_digits_up_to_the_largest_fits", "9223372036854775807", Outcome::value, largest},
    {"a_literal_one_past_the_largest_overflows", "9223372036854775808", Outcome::overflow},
    {"a_literal_of_twenty_digits_overflows", "10000000000000000000", Outcome::overflow},
    {"leading_zeros_do_not_make_a_literal_too_large", "000000000000000000000000042", Outcome::value, 42},
    // Subtraction overflows whenever the difference lies outside the range, the smallest value
    // as the right operand included.
    {"difference_of_zero_and_the_smallest_overflows", "0-(-9223372036854775807-1)", Outcome::overflow},
    {"difference_of_a_positive_value_and_the_smallest_overflows", "i-(-9223372036854775807-1)", Outcome::overflow},
    {"difference_of_minus_one_and_the_smallest_is_the_largest", "-1-(-9223372036854775807-1)", Outcome::value,
     largest},
    {"difference_below_the_smallest_overflows", "(-9223372036854775807-1)-1", Outcome::overflow},
    {"difference_above_the_largest_overflows", "9223372036854775807-(-1)", Outcome::overflow},

    // The smallest value divided by -1 has no result in range, for "/" as for "%".
    {"quotient_of_the_smallest_by_minus_one_overflows", "(-9223372036854775807-1)/-1", Outcome::overflow},
    {"remainder_of_the_smallest_by_minus_one_overflows", "(-9223372036854775807-1)%-1", Outcome::overflow},
    {"quotient_of_the_smallest_by_one_is_the_smallest", "(-9223372036854775807-1)/1", Outcome::value, smallest},
    {"quotient_by_zero_is_a_division_by_zero", "j/(N-3)", Outcome::division_by_zero},

    // "&&" and "||" give 0 or 1, whichever side decides, and skip the side they do not need.
    {"or_decided_by_its_left_side_gives_one", "2||0", Outcome::value, 1},
    {"or_decided_by_a_negative_left_side_gives_one_and_skips_the_right", "-j||1/0", Outcome::value, 1},
    {"or_decided_by_its_right_side_gives_one", "0||j", Outcome::value, 1},
    {"and_decided_by_its_right_side_gives_one", "i&&j", Outcome::value, 1},
    {"and_decided_by_its_left_side_gives_zero_and_skips_the_right", "0&&1/0", Outcome::value, 0},

    // An expression is the whole text: anything but blanks left behind it is a syntax error.
    {"a_second_operand_behind_an_expression_is_a_syntax_error", "1 2", Outcome::syntax_error},
    {"a_closing_parenthesis_without_its_opening_is_a_syntax_error", "1)", Outcome::syntax_error},
    {"a_parenthesis_behind_a_whole_expression_is_a_syntax_error", "(i)(j)", Outcome::syntax_error},
    {"blanks_behind_an_expression_are_no_part_of_it", "i*N+j \t", Outcome::value, 11},

    // An operator of two bytes is taken whole, and one byte of it alone is no operator; an
    // operator looser than its place is left to the level that takes it.
    {"two_byte_operators_are_taken_whole", "i<=2 && N>=3 && i!=N && j==5 || 0", Outcome::value, 1},
    {"a_looser_operator_is_left_to_its_level", "1+1<=2==1", Outcome::value, 1},
    {"a_lone_bar_is_a_syntax_error", "1|0", Outcome::syntax_error},
    {"a_lone_ampersand_is_a_syntax_error", "1&1", Outcome::syntax_error},
    {"a_lone_equals_sign_is_a_syntax_error", "1=1", Outcome::syntax_error},
    {"a_nul_byte_is_no_operator", std::string_view("1\0+1", 4), Outcome::syntax_error},
};

class FamilyExpression : public testing::TestWithParam<std::size_t> {};

TEST_P(FamilyExpression, FollowsItsRule) {
    const ExpressionCase& expected = expression_cases[GetParam()];
    std::vector<ExpressionNode> pool;
    std::uint32_t root = 0;
    std::string_view why = parse_expression(expected.text, {true, true}, pool, root);
    if (expected.outcome == Outcome::syntax_error) {
        EXPECT_NE(why, "") << expected.text;
        return;
    }
    ASSERT_EQ(why, "") << expected.text;
    std::int64_t value = 0;
    ValueFault fault = evaluate_expression(pool, root, {2, 3, 5}, value);
    switch (expected.outcome) {
    case Outcome::value:
        EXPECT_EQ(fault, ValueFault::none) << expected.text;
        EXPECT_EQ(value, expected.value) << expected.text;
        break;
    case Outcome::overflow: EXPECT_EQ(fault, ValueFault::overflow) << expected.text << " gave " << value; break;
    case Outcome::division_by_zero: EXPECT_EQ(fault, ValueFault::division_by_zero) << expected.text; break;
    case Outcome::syntax_error: break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FamilyExpression, testing::Range(std::size_t{0}, std::size(expression_cases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(expression_cases[info.param].rule);
                         });

}  // namespace
