// The expressions of the family mode: integers, i, N and j, with C's operators and precedence.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace argforge {

/// What an expression node does: the leaves come first, then the unary operators, then the binary ones.
enum class ExpressionOp : std::uint8_t {
    literal, wide_literal, too_large, count, limit, item,
    negate, logical_not,
    multiply, divide, remainder, add, subtract,
    less, less_equal, greater, greater_equal, equal, not_equal,
    logical_and, logical_or,
};

/// The names a node's tree reads, as bits of ExpressionNode::reads.
inline constexpr std::uint8_t count_bit = 1;
inline constexpr std::uint8_t limit_bit = 2;
inline constexpr std::uint8_t item_bit = 4;

/// A node of a parsed expression, in a pool where a node follows its operands: an operator's
/// right or only operand is the node just before it. A literal up to 32 bits holds its value in
/// a; a wider one (wide_literal) has its low and high halves in the a and up of the node before it.
struct ExpressionNode {
    ExpressionOp op;
    std::uint8_t reads = 0;  // the names its tree reads
    std::uint32_t a = 0;     // a binary operation's left operand, or a literal's value
    std::uint32_t up = 0;    // the binary operation whose left operand this node is, if any
};

/// The names an expression may use where it stands.
struct ExpressionNames {
    bool count = true;  // i
    bool item = false;  // j
};

/// The values of the names for one evaluation.
struct ExpressionValues {
    std::int64_t count = 0;
    std::int64_t limit = 0;
    std::int64_t item = 0;
};

/// What an evaluation ran into, or the writing of a list too long to be held; none when it
/// gave a value.
enum class ValueFault : std::uint8_t { none, overflow, division_by_zero, out_of_memory };

/// Parses text into pool and sets root to its top node; on a syntax error returns why (a text
/// for the diagnostic) and leaves root unset, otherwise returns an empty view. A chain of
/// binary operators of any length parses; more than 1000 parentheses and unary operators open
/// around one place are "nested too deeply".
std::string_view parse_expression(std::string_view text, ExpressionNames names, std::vector<ExpressionNode>& pool,
                                  std::uint32_t& root);

/// Whether the expression at root reads name (count, limit or item).
inline bool reads_name(const std::vector<ExpressionNode>& pool, std::uint32_t root, ExpressionOp name) {
    std::uint8_t bit = name == ExpressionOp::count ? count_bit : name == ExpressionOp::limit ? limit_bit : item_bit;
    return (pool[root].reads & bit) != 0;
}

/// Applies a binary operator other than "&&" and "||" to a and b as evaluate_expression does.
ValueFault apply_operator(ExpressionOp op, std::int64_t a, std::int64_t b, std::int64_t& result);

/// Evaluates the expression at root in 64-bit signed arithmetic as C does; "&&" and "||" skip
/// the side they do not need. It recurses only as deep as the expression nests.
ValueFault evaluate_expression(const std::vector<ExpressionNode>& pool, std::uint32_t root,
                               const ExpressionValues& values, std::int64_t& result);

}  // namespace argforge
