#include "family/expression.h"

#include "text/text.h"

#include <cstddef>
#include <limits>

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

// Takes symbol when it comes next; a one-byte symbol does not take the first byte of a longer one.
bool take(Parser& parser, std::string_view symbol) {
    skip_white_space(parser);
    std::string_view rest = parser.text.substr(parser.position);
    if (!rest.starts_with(symbol)) return false;
    if (symbol.size() == 1 && rest.size() > 1) {
        char next = rest[1];
        if ((symbol == "<" || symbol == ">" || symbol == "!") && next == '=') return false;
        if ((symbol == "&" || symbol == "|") && next == symbol[0]) return false;
    }
    parser.position += symbol.size();
    return true;
}

std::uint32_t add_node(Parser& parser, ExpressionNode node) {
    auto at = static_cast<std::uint32_t>(parser.pool.size());
    node.first = node.op >= ExpressionOp::negate ? parser.pool[node.a].first : at;
    if (node.op >= ExpressionOp::multiply) parser.pool[node.a].up = at;
    parser.pool.push_back(node);
    return at;
}

bool is_name_byte(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

std::uint32_t parse_or(Parser& parser);

std::uint32_t fail(Parser& parser, std::string_view why) {
    if (parser.fault.empty()) parser.fault = why;
    return 0;
}

std::uint32_t parse_number(Parser& parser) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool too_large = false;
    for (; parser.position < parser.text.size() && parser.text[parser.position] >= '0' &&
           parser.text[parser.position] <= '9';
         ++parser.position) {
        int digit = parser.text[parser.position] - '0';
        if (value > (largest - digit) / 10) too_large = true;
        if (!too_large) value = value * 10 + digit;
    }
    return add_node(parser, {too_large ? ExpressionOp::too_large : ExpressionOp::literal, 0, 0, value});
}

std::uint32_t parse_name(Parser& parser) {
    std::size_t start = parser.position;
    while (parser.position < parser.text.size() && is_name_byte(parser.text[parser.position], false)) ++parser.position;
    std::string_view name = parser.text.substr(start, parser.position - start);
    if (name == "N") return add_node(parser, {ExpressionOp::limit});
    if (name == "i") return parser.names.count ? add_node(parser, {ExpressionOp::count}) : fail(parser, "\"i\" in a block range");
    if (name == "j") return parser.names.item ? add_node(parser, {ExpressionOp::item}) : fail(parser, "\"j\" outside a list item");
    return fail(parser, "unknown name");
}

std::uint32_t parse_primary(Parser& parser) {
    skip_white_space(parser);
    if (parser.position == parser.text.size()) return fail(parser, "an operand is missing");
    char c = parser.text[parser.position];
    if (c >= '0' && c <= '9') return parse_number(parser);
    if (is_name_byte(c, true)) return parse_name(parser);
    if (!take(parser, "(")) return fail(parser, "an operand is missing");
    if (++parser.nesting > deepest) return fail(parser, "nested too deeply");
    std::uint32_t inner = parse_or(parser);
    --parser.nesting;
    if (parser.fault.empty() && !take(parser, ")")) return fail(parser, "\")\" is missing");
    return inner;
}

std::uint32_t parse_unary(Parser& parser) {
    ExpressionOp op = ExpressionOp::negate;
    if (!take(parser, "-")) {
        if (!take(parser, "!")) return parse_primary(parser);
        op = ExpressionOp::logical_not;
    }
    if (++parser.nesting > deepest) return fail(parser, "nested too deeply");
    std::uint32_t operand = parse_unary(parser);
    --parser.nesting;
    return parser.fault.empty() ? add_node(parser, {op, operand}) : 0;
}

// One level of left-associative binary operators, each symbol with its operation.
struct Operator {
    std::string_view symbol;
    ExpressionOp op;
};

template <std::size_t n>
std::uint32_t parse_level(Parser& parser, const Operator (&operators)[n], std::uint32_t (*operand)(Parser&)) {
    std::uint32_t left = operand(parser);
    for (bool found = true; found && parser.fault.empty();) {
        found = false;
        for (const Operator& candidate : operators) {
            if (!take(parser, candidate.symbol)) continue;
            std::uint32_t right = operand(parser);
            if (parser.fault.empty()) left = add_node(parser, {candidate.op, left, right});
            found = true;
            break;
        }
    }
    return left;
}

constexpr Operator multiplicative[] = {{"*", ExpressionOp::multiply}, {"/", ExpressionOp::divide},
                                       {"%", ExpressionOp::remainder}};
constexpr Operator additive[] = {{"+", ExpressionOp::add}, {"-", ExpressionOp::subtract}};
constexpr Operator relational[] = {{"<=", ExpressionOp::less_equal}, {">=", ExpressionOp::greater_equal},
                                   {"<", ExpressionOp::less}, {">", ExpressionOp::greater}};
constexpr Operator equality[] = {{"==", ExpressionOp::equal}, {"!=", ExpressionOp::not_equal}};
constexpr Operator conjunction[] = {{"&&", ExpressionOp::logical_and}};
constexpr Operator disjunction[] = {{"||", ExpressionOp::logical_or}};

std::uint32_t parse_multiplicative(Parser& parser) { return parse_level(parser, multiplicative, parse_unary); }
std::uint32_t parse_additive(Parser& parser) { return parse_level(parser, additive, parse_multiplicative); }
std::uint32_t parse_relational(Parser& parser) { return parse_level(parser, relational, parse_additive); }
std::uint32_t parse_equality(Parser& parser) { return parse_level(parser, equality, parse_relational); }
std::uint32_t parse_and(Parser& parser) { return parse_level(parser, conjunction, parse_equality); }
std::uint32_t parse_or(Parser& parser) { return parse_level(parser, disjunction, parse_and); }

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

ValueFault arithmetic(ExpressionOp op, std::int64_t a, std::int64_t b, std::int64_t& result) {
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

// A leaf or a unary operation.
ValueFault evaluate_operand(const std::vector<ExpressionNode>& pool, std::uint32_t at, const ExpressionValues& values,
                            std::int64_t& result) {
    const ExpressionNode& node = pool[at];
    switch (node.op) {
    case ExpressionOp::literal: result = node.value; return ValueFault::none;
    case ExpressionOp::too_large: return ValueFault::overflow;
    case ExpressionOp::count: result = values.count; return ValueFault::none;
    case ExpressionOp::limit: result = values.limit; return ValueFault::none;
    case ExpressionOp::item: result = values.item; return ValueFault::none;
    default: break;
    }
    std::int64_t a = 0;
    if (ValueFault fault = evaluate_expression(pool, node.a, values, a); fault != ValueFault::none) return fault;
    if (node.op == ExpressionOp::logical_not) {
        result = a == 0;
        return ValueFault::none;
    }
    if (a == smallest) return ValueFault::overflow;
    result = -a;
    return ValueFault::none;
}

// A binary operation whose left operand's value is in value, which it replaces.
ValueFault apply_binary(const std::vector<ExpressionNode>& pool, const ExpressionNode& node,
                        const ExpressionValues& values, std::int64_t& value) {
    std::int64_t b = 0;
    if (node.op == ExpressionOp::logical_and || node.op == ExpressionOp::logical_or) {
        if ((node.op == ExpressionOp::logical_and) != (value == 0)) {
            if (ValueFault fault = evaluate_expression(pool, node.b, values, b); fault != ValueFault::none)
                return fault;
            value = b;
        }
        value = value != 0;
        return ValueFault::none;
    }
    if (ValueFault fault = evaluate_expression(pool, node.b, values, b); fault != ValueFault::none) return fault;
    return arithmetic(node.op, value, b, value);
}

}  // namespace

std::string_view parse_expression(std::string_view text, ExpressionNames names, std::vector<ExpressionNode>& pool,
                                  std::uint32_t& root) {
    Parser parser{text, names, pool};
    std::uint32_t top = parse_or(parser);
    skip_white_space(parser);
    if (parser.fault.empty() && parser.position != text.size()) parser.fault = "malformed expression";
    if (parser.fault.empty()) root = top;
    return parser.fault;
}

bool reads_count(const std::vector<ExpressionNode>& pool, std::uint32_t root) {
    for (std::uint32_t node = pool[root].first; node <= root; ++node)
        if (pool[node].op == ExpressionOp::count) return true;
    return false;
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
        fault = apply_binary(pool, pool[node], values, result);
    }
    return fault;
}