#include "family/family_expansion.h"

#include <vector>

namespace argforge {

Failure parse_block_range(std::string_view line, std::int32_t count_limit, CountRange& range) {
    if (line == "@VARARGS@") {
        range = {0, count_limit};
        return {};
    }
    std::string_view body = line.size() > 10 && line.ends_with('@') ? line.substr(9, line.size() - 10) : "";
    std::size_t dots = body.find("..");
    if (dots == npos || body.find("..", dots + 2) != npos)
        return fault_at(FailureKind::bad_start_marker, line, "no range FROM..TO before the closing \"@\"", 0);
    std::vector<ExpressionNode> pool;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string_view why = parse_expression(body.substr(0, dots), {false, false}, pool, first);
    if (why.empty()) why = parse_expression(body.substr(dots + 2), {false, false}, pool, last);
    if (!why.empty()) return fault_at(FailureKind::bad_start_marker, line, why, 0);
    ExpressionValues values{0, count_limit, 0};
    ValueFault fault = evaluate_expression(pool, first, values, range.first);
    if (fault == ValueFault::none) fault = evaluate_expression(pool, last, values, range.last);
    if (fault == ValueFault::none) return {};
    return fault_at(fault == ValueFault::overflow ? FailureKind::overflow : FailureKind::division_by_zero,
                    line.substr(1, line.size() - 2), {}, 0);
}

}  // namespace argforge
