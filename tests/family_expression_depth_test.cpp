#include "family/expression.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace argforge;

// Parses and evaluates text for count 2, limit 3; the fault text of a parse that fails.
struct Evaluated {
    std::string_view fault;
    ValueFault value_fault = ValueFault::none;
    std::int64_t value = 0;
};

Evaluated evaluate(const std::string& text) {
    std::vector<ExpressionNode> pool;
    std::uint32_t root = 0;
    Evaluated result;
    result.fault = parse_expression(text, {}, pool, root);
    if (result.fault.empty()) result.value_fault = evaluate_expression(pool, root, {2, 3, 0}, result.value);
    return result;
}

// The pieces one after another. Built by appending: GCC 12 warns of an overlap that cannot be
// in "literal" + std::string at -O3.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out += piece;
    return out;
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

// A chain of binary operators is no depth: however long, it parses and evaluates, left to right.
TEST(FamilyExpressionDepth, ChainsOfAnyLengthAreNoDepth) {
    const struct {
        std::string text;
        std::int64_t value;
    } cases[] = {
        {joined({"1", repeated("+1", 1000)}), 1001},
        {joined({"1", repeated("+1", 100000)}), 100001},
        {joined({"300000", repeated(" - 1", 100000)}), 200000},
        {joined({"i", repeated("*1", 100000), "/2"}), 1},
        {joined({"0", repeated("||0", 100000), "||i"}), 1},
        {joined({"1", repeated("&&1", 100000), "&&(0&&1/0)"}), 0},
        {joined({"1", repeated("<2", 100000)}), 1},
        {joined({repeated("1+2*3==7&&", 100000), "N"}), 1},
    };
    for (const auto& c : cases) {
        Evaluated result = evaluate(c.text);
        EXPECT_EQ(result.fault, "") << c.text.substr(0, 40);
        EXPECT_EQ(result.value_fault, ValueFault::none) << c.text.substr(0, 40);
        EXPECT_EQ(result.value, c.value) << c.text.substr(0, 40);
    }
}

// What nests is depth: each open parenthesis and each unary operator in a run is a level, 1000
// levels pass and 1001 are too deep, in any mix; the deepest expression of every operator
// evaluates without exhausting the stack.
TEST(FamilyExpressionDepth, ThousandLevelsOfNestingPass) {
    const struct {
        std::string text;
        std::int64_t value;
    } passing[] = {
        {joined({repeated("(", 1000), "i", repeated(")", 1000)}), 2},
        {joined({repeated("-", 1000), "i"}), 2},
        {joined({repeated("!", 999), "-i"}), 0},
        {joined({repeated("-(", 500), "i", repeated(")", 500)}), 2},
        {joined({repeated("1||0&&1==1<2+3*-(", 500), "i", repeated(")", 500)}), 1},
        {joined({repeated("-1+(", 1000), "i", repeated(")", 1000)}), -998},
        {joined({repeated("(", 1000), "i", repeated(")", 1000), repeated(joined({"+(", repeated("-", 999), "1)"}), 1000)}), -998},
    };
    for (const auto& c : passing) {
        Evaluated result = evaluate(c.text);
        EXPECT_EQ(result.fault, "") << c.text.substr(0, 40);
        EXPECT_EQ(result.value, c.value) << c.text.substr(0, 40);
    }
    const std::string too_deep[] = {
        joined({repeated("(", 1001), "i", repeated(")", 1001)}),
        joined({repeated("-", 1001), "i"}),
        joined({repeated("!", 1000), "-i"}),
        joined({repeated("-(", 500), "-i", repeated(")", 500)}),
        joined({"1+", repeated("(", 1001), "i", repeated(")", 1001)}),
    };
    for (const std::string& text : too_deep) EXPECT_EQ(evaluate(text).fault, "nested too deeply") << text.substr(0, 40);
}

}  // namespace
