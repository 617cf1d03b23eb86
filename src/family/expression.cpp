#include "family/expression.h"

#include "text/text.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace argforge {

namespace {

// A recursive-descent parser over one expression's text; the first fault stops it.
struct Parser {
    std::string_view text;
    ExpressionNames names;
    std::vector<ExpressionNode>& pool;
    std::size_t position = 0;
    std::size_t nesting = 0;  // the operators and parentheses open around the position
    std::string_view fault = {};
};

// Parsing and evaluating recurse for each parenthesis and unary operator open around a place,
// never along a chain of binary operators: a bound on the first keeps any template from
// exhausting the stack, far above what a family needs.
constexpr std::size_t deepest = 1000;

void skip_white_space(Parser& parser) {
    while (parser.position < parser.text.size() && is_white_space(parser.text[parser.position])) ++parser.position;
}

// The byte offset bytes past the position, or NUL past the text's end: a NUL of the text's own
// begins no operand and no operator either.
char byte_at(const Parser& parser, std::size_t offset = 0) {
    std::size_t at = parser.position + offset;
    return at < parser.text.size() ? parser.text[at] : '\0';
}

// Takes the byte c when it comes next, after white space.
bool take(Parser& parser, char c) {
    skip_white_space(parser);
    if (byte_at(parser) != c) return false;
    ++parser.position;
    return true;
}

// Adds a node behind its operands, the last of which is the node before it. A node of 12
// bytes, its right operand where it stands and its tree's names in a byte, where one of 32
// bytes held them and a memo of 24 bytes went with every node ("distinct family line" row, a
// 5 MB line, with a memo for each expression alone: 182.8 -> 130.9 MB).
std::uint32_t add_node(Parser& parser, ExpressionOp op, std::uint32_t a = 0, std::uint32_t up = 0) {
    const auto at = static_cast<std::uint32_t>(parser.pool.size());
    std::uint8_t reads = 0;
    switch (op) {
    case ExpressionOp::count: reads = count_bit; break;
    case ExpressionOp::limit: reads = limit_bit; break;
    case ExpressionOp::item: reads = item_bit; break;
    default:
        if (op >= ExpressionOp::negate) reads = parser.pool[at - 1].reads;
        if (op >= ExpressionOp::multiply) {
            reads |= parser.pool[a].reads;
            parser.pool[a].up = at;
        }
        break;
    }
    // Made in the pool field by field: a node made on the stack and copied was read back in one
    // load over its fields' separate stores, which waited for them to be done ("distinct family
    // line" row, 5 MB at N = 1, median of 11 runs in turn: 68.4 ms; its names set in the pool
    // alone, 61.6 ms; the whole node, 55.6 ms).
    ExpressionNode& node = parser.pool.emplace_back();
    node.op = op;
    node.reads = reads;
    node.a = a;
    node.up = up;
    return at;
}

bool is_name_byte(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

std::uint32_t parse_binary(Parser& parser, int lowest);

std::uint32_t fail(Parser& parser, std::string_view why) {
    if (parser.fault.empty()) parser.fault = why;
    return 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The digits from the position on as a literal node, or too_large. The first 18 digits cannot
// overflow and are read without a check, where a check of each digit cost more ("distinct
// family line" row at 1 MB, written in windows: 179.4 -> 177.3 million instructions).
std::uint32_t parse_number(Parser& parser) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    const std::size_t unchecked_end = std::min(parser.text.size(), parser.position + 18);
    for (; parser.position < unchecked_end && is_digit(parser.text[parser.position]); ++parser.position)
        value = value * 10 + (parser.text[parser.position] - '0');
    bool too_large = false;
    for (; parser.position < parser.text.size() && is_digit(parser.text[parser.position]); ++parser.position) {
        int digit = parser.text[parser.position] - '0';
        if (value > (largest - digit) / 10) too_large = true;
        if (!too_large) value = value * 10 + digit;
    }
    if (too_large) return add_node(parser, ExpressionOp::too_large);
    if (value <= UINT32_MAX) return add_node(parser, ExpressionOp::literal, static_cast<std::uint32_t>(value));
    add_node(parser, ExpressionOp::literal, static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32));
    return add_node(parser, ExpressionOp::wide_literal);
}

std::uint32_t parse_name(Parser& parser) {
    std::size_t start = parser.position;
    while (parser.position < parser.text.size() && is_name_byte(parser.text[parser.position], false)) ++parser.position;
    std::string_view name = parser.text.substr(start, parser.position - start);
    if (name == "N") return add_node(parser, ExpressionOp::limit);
    if (name == "i") return parser.names.count ? add_node(parser, ExpressionOp::count) : fail(parser, "\"i\" in a block range");
    if (name == "j") return parser.names.item ? add_node(parser, ExpressionOp::item) : fail(parser, "\"j\" outside a list item");
    return fail(parser, "unknown name");
}

std::uint32_t parse_primary(Parser& parser) {
    skip_white_space(parser);
    if (parser.position == parser.text.size()) return fail(parser, "an operand is missing");
    char c = parser.text[parser.position];
    if (c >= '0' && c <= '9') return parse_number(parser);
    if (is_name_byte(c, true)) return parse_name(parser);
    if (!take(parser, '(')) return fail(parser, "an operand is missing");
    if (++parser.nesting > deepest) return fail(parser, "nested too deeply");
    std::uint32_t inner = parse_binary(parser, 0);
    --parser.nesting;
    if (parser.fault.empty() && !take(parser, ')')) return fail(parser, "\")\" is missing");
    return inner;
}

std::uint32_t parse_unary(Parser& parser) {
    skip_white_space(parser);
    ExpressionOp op = ExpressionOp::negate;
    if (byte_at(parser) == '!' && byte_at(parser, 1) != '=') op = ExpressionOp::logical_not;
    else if (byte_at(parser) != '-') return parse_primary(parser);
    ++parser.position;
    if (++parser.nesting > deepest) return fail(parser, "nested too deeply");
    parse_unary(parser);  // the operand, whose top node is the last added
    --parser.nesting;
    return parser.fault.empty() ? add_node(parser, op) : 0;
}

// A binary operator: its operation, its level from the loosest ("||", 0) to the tightest ("*",
// 5), and its symbol's bytes.
struct Operator {
    ExpressionOp op;
    int level;
    std::size_t size;
};

// The binary operator whose symbol begins with the bytes c and next, the longer symbol of two
// that begin alike; a size of 0 for none. The operator is known from these two bytes, read once,
// where trying each symbol in turn took 13% of the instructions of the "distinct family line"
// row (5 MB: 1,514 -> 1,272 million instructions).
Operator operator_at(char c, char next) {
    switch (c) {
    case '|': return {ExpressionOp::logical_or, 0, next == '|' ? 2U : 0U};
    case '&': return {ExpressionOp::logical_and, 1, next == '&' ? 2U : 0U};
    case '=': return {ExpressionOp::equal, 2, next == '=' ? 2U : 0U};
    case '!': return {ExpressionOp::not_equal, 2, next == '=' ? 2U : 0U};
    case '<': return next == '=' ? Operator{ExpressionOp::less_equal, 3, 2} : Operator{ExpressionOp::less, 3, 1};
    case '>': return next == '=' ? Operator{ExpressionOp::greater_equal, 3, 2} : Operator{ExpressionOp::greater, 3, 1};
    case '+': return {ExpressionOp::add, 4, 1};
    case '-': return {ExpressionOp::subtract, 4, 1};
    case '*': return {ExpressionOp::multiply, 5, 1};
    case '/': return {ExpressionOp::divide, 5, 1};
    case '%': return {ExpressionOp::remainder, 5, 1};
    default: return {ExpressionOp::literal, 0, 0};
    }
}

// Takes the binary operator that comes next when its level is lowest or more; its size is 0
// when none is taken.
Operator take_operator(Parser& parser, int lowest) {
    skip_white_space(parser);
    Operator found = operator_at(byte_at(parser), byte_at(parser, 1));
    if (found.level < lowest) found.size = 0;
    parser.position += found.size;
    return found;
}

// Operators of level lowest and tighter, left to right: a chain of one level is a loop, and
// only a tighter operator on the right recurses, at most once for each level, so that a
// parenthesis costs a few frames of stack.
std::uint32_t parse_binary(Parser& parser, int lowest) {
    std::uint32_t left = parse_unary(parser);
    while (parser.fault.empty()) {
        const Operator found = take_operator(parser, lowest);
        if (found.size == 0) break;
        parse_binary(parser, found.level + 1);  // the right operand, whose top node is the last added
        if (parser.fault.empty()) left = add_node(parser, found.op, left);
    }
    return left;
}

constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

ValueFault checked_add(std::int64_t a, std::int64_t b, std::int64_t& result) {
    if ((b > 0 && a > largest - b) || (b < 0 && a < smallest - b)) return ValueFault::overflow;
    result = a + b;
    return ValueFault::none;
}

ValueFault checked_multiply(std::int64_t a, std::int64_t b, std::int64_t& result) {
    if (a != 0 && b != 0) {
        bool overflow = a > 0 ? (b > 0 ? a > largest / b : b < smallest / a)
                              : (b > 0 ? a < smallest / b : a < largest / b);
        if (overflow) return ValueFault::overflow;
    }
    result = a * b;
    return ValueFault::none;
}

// Reads the value of node into result when it is a literal up to 32 bits or a name; false
// otherwise.
inline bool read_leaf(const ExpressionNode& node, const ExpressionValues& values, std::int64_t& result) {
    switch (node.op) {
    case ExpressionOp::literal: result = node.a; return true;
    case ExpressionOp::count: result = values.count; return true;
    case ExpressionOp::limit: result = values.limit; return true;
    case ExpressionOp::item: result = values.item; return true;
    default: return false;
    }
}

// A leaf or a unary operation.
ValueFault evaluate_operand(const std::vector<ExpressionNode>& pool, std::uint32_t at, const ExpressionValues& values,
                            std::int64_t& result) {
    const ExpressionNode& node = pool[at];
    switch (node.op) {
    case ExpressionOp::literal: result = node.a; return ValueFault::none;
    case ExpressionOp::wide_literal:
        result = static_cast<std::int64_t>(std::uint64_t{pool[at - 1].up} << 32 | pool[at - 1].a);
        return ValueFault::none;
    case ExpressionOp::too_large: return ValueFault::overflow;
    case ExpressionOp::count: result = values.count; return ValueFault::none;
    case ExpressionOp::limit: result = values.limit; return ValueFault::none;
    case ExpressionOp::item: result = values.item; return ValueFault::none;
    default: break;
    }
    std::int64_t a = 0;
    if (ValueFault fault = evaluate_expression(pool, at - 1, values, a); fault != ValueFault::none) return fault;
    if (node.op == ExpressionOp::logical_not) {
        result = a == 0;
        return ValueFault::none;
    }
    if (a == smallest) return ValueFault::overflow;
    result = -a;
    return ValueFault::none;
}

// The binary operation at at, whose left operand's value is in value, which it replaces; its
// right operand is the node before it.
ValueFault apply_binary(const std::vector<ExpressionNode>& pool, std::uint32_t at, const ExpressionValues& values,
                        std::int64_t& value) {
    const ExpressionNode& node = pool[at];
    std::int64_t b = 0;
    if (node.op == ExpressionOp::logical_and || node.op == ExpressionOp::logical_or) {
        if ((node.op == ExpressionOp::logical_and) != (value == 0)) {
            if (ValueFault fault = evaluate_expression(pool, at - 1, values, b); fault != ValueFault::none)
                return fault;
            value = b;
        }
        value = value != 0;
        return ValueFault::none;
    }
    // A right operand that is a literal or a name is read where it stands, without a call
    // ("short conditions" family row, N = 2000: 27.76 -> 27.19 million instructions; "distinct
    // family line": 846.4 -> 806.0 million).
    if (!read_leaf(pool[at - 1], values, b))
        if (ValueFault fault = evaluate_expression(pool, at - 1, values, b); fault != ValueFault::none) return fault;
    return apply_operator(node.op, value, b, value);
}

}  // namespace

std::string_view parse_expression(std::string_view text, ExpressionNames names, std::vector<ExpressionNode>& pool,
                                  std::uint32_t& root) {
    Parser parser{text, names, pool};
    std::uint32_t top = parse_binary(parser, 0);
    skip_white_space(parser);
    if (parser.fault.empty() && parser.position != text.size()) parser.fault = "malformed expression";
    if (parser.fault.empty()) root = top;
    return parser.fault;
}

ValueFault apply_operator(ExpressionOp op, std::int64_t a, std::int64_t b, std::int64_t& result) {
    switch (op) {
    case ExpressionOp::add: return checked_add(a, b, result);
    case ExpressionOp::subtract:
        if (b == smallest) return a >= 0 ? ValueFault::overflow : (result = a - b, ValueFault::none);
        return checked_add(a, -b, result);
    case ExpressionOp::multiply: return checked_multiply(a, b, result);
    case ExpressionOp::divide:
    case ExpressionOp::remainder:
        if (b == 0) return ValueFault::division_by_zero;
        if (a == smallest && b == -1) return ValueFault::overflow;
        result = op == ExpressionOp::divide ? a / b : a % b;
        return ValueFault::none;
    case ExpressionOp::less: result = a < b; break;
    case ExpressionOp::less_equal: result = a <= b; break;
    case ExpressionOp::greater: result = a > b; break;
    case ExpressionOp::greater_equal: result = a >= b; break;
    case ExpressionOp::equal: result = a == b; break;
    case ExpressionOp::not_equal: result = a != b; break;
    default: break;
    }
    return ValueFault::none;
}

ValueFault evaluate_expression(const std::vector<ExpressionNode>& pool, std::uint32_t root,
                               const ExpressionValues& values, std::int64_t& result) {
    // A chain of binary operators is a tree that leans left: it is walked from its first operand
    // up, each right operand evaluated on the way, so that only what nests recurses.
    std::uint32_t node = root;
    while (pool[node].op >= ExpressionOp::multiply) node = pool[node].a;
    ValueFault fault = evaluate_operand(pool, node, values, result);
    while (fault == ValueFault::none && node != root) {
        node = pool[node].up;
        fault = apply_binary(pool, node, values, result);
    }
    return fault;
}

}  // namespace argforge
