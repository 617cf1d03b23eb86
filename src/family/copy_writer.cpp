#include "family/copy_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace argforge {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Makes room in out for a list of span + 1 items of at least item bytes each, separated by
// separator bytes, ahead of writing it: a list that cannot be held fails at once, instead of
// once it has filled the memory, and a count of items never wraps. Room grows at least twice
// over, as appending would grow it.
ValueFault make_room_for_list(std::string& out, std::uint64_t span, std::uint64_t item, std::uint64_t separator) {
    std::uint64_t least = saturating_add(saturating_add(saturating_multiply(span, item), item),
                                         saturating_multiply(span, separator));
    if (least <= out.capacity() - out.size()) return ValueFault::none;
    if (least > out.max_size() - out.size()) return ValueFault::out_of_memory;
    out.reserve(std::max(out.size() + static_cast<std::size_t>(least), std::min(out.max_size(), 2 * out.capacity())));
    return ValueFault::none;
}

// Appends iter's list of a family block for count. Room for a numbered list is made first, so
// that one too long to be held fails at once.
ValueFault append_iter_list(std::string& out, const List& list, std::int64_t count) {
    if (count <= 0) return ValueFault::none;
    if (list.item.find("%%") == npos) {
        out.append(list.item);
        return ValueFault::none;
    }
    // An item takes at least half its bytes: "%%" writes one digit or more.
    if (ValueFault fault = make_room_for_list(out, static_cast<std::uint64_t>(count) - 1, list.item.size() / 2,
                                              list.separator.size());
        fault != ValueFault::none)
        return fault;
    append_numbered_items(out, list.item, list.separator, 1, count);
    return ValueFault::none;
}

// The decimal pairs "00" to "99", one after the other.
constexpr std::array<char, 200> decimal_pairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
        pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// Appends value in decimal, two digits for each division ("short conditions" family row,
// N = 2000: 199 -> 195 million instructions).
void append_value(std::string& out, std::int64_t value) {
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude < 10 && value >= 0) {
        out.push_back(static_cast<char>('0' + magnitude));
        return;
    }
    char digits[20];  // a sign and 19 digits
    char* start = digits + sizeof digits;
    for (; magnitude >= 100; magnitude /= 100) {
        start -= 2;
        std::memcpy(start, &decimal_pairs[magnitude % 100 * 2], 2);
    }
    if (magnitude >= 10) {
        start -= 2;
        std::memcpy(start, &decimal_pairs[magnitude * 2], 2);
    } else {
        *--start = static_cast<char>('0' + magnitude);
    }
    if (value < 0) *--start = '-';
    out.append(start, static_cast<std::size_t>(digits + sizeof digits - start));
}

ValueFault work_out_value(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values,
                          std::int64_t& result);

// The value of the expression at root for values, worked out as seldom as its memo allows; the
// memo's value is read where it is asked for, without a call ("short conditions" row, N = 2000:
// 75.8 -> 68.1 million instructions).
inline ValueFault value_of(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values,
                           std::int64_t& result) {
    const ExpressionMemo& memo = memory.memos[root];
    if (memo.copy != memory.copy && memo.copy != every_copy) return work_out_value(memory, root, values, result);
    result = memo.value;
    return memo.fault;
}

// The value of the expression at root for values, when its memo does not hold it for this copy
// ("short conditions" family row, N = 2000: 280 -> 199 million instructions; "dense conditions" at N = 100: 13.5 -> 10.5 million).
ValueFault work_out_value(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values,
                          std::int64_t& result) {
    ExpressionMemo& memo = memory.memos[root];
    if (memo.reads_item) {
        if (!memo.item_left && !memo.item_right) return evaluate_expression(memory.expressions, memo.node, values, result);
        const ExpressionNode& node = memory.expressions[memo.node];
        std::int64_t side = 0;
        if (ValueFault fault = value_of(memory, root + 1, values, side); fault != ValueFault::none)
            return fault;
        return memo.item_left ? apply_operator(node.op, values.item, side, result)
                              : apply_operator(node.op, side, values.item, result);
    }
    memo.fault = evaluate_expression(memory.expressions, memo.node, values, memo.value);
    memo.copy = reads_name(memory.expressions, memo.node, ExpressionOp::count) ? memory.copy : every_copy;
    result = memo.value;
    return memo.fault;
}

// Appends the parts first..end, "%%" as the item number of values.
ValueFault append_parts(std::string& out, FamilyMemory& memory, std::size_t first, std::size_t end,
                        const ExpressionValues& values) {
    for (std::size_t p = first; p < end; ++p) {
        const ItemPart& part = memory.parts[p];
        std::int64_t value = values.item;
        if (part.kind == PartKind::value)
            if (ValueFault fault = value_of(memory, part.expression, values, value); fault != ValueFault::none)
                return fault;
        if (part.kind == PartKind::text) out.append(part.text);
        else append_value(out, value);
    }
    return ValueFault::none;
}

// Appends item j of a list whose item has parts.
ValueFault append_item(std::string& out, FamilyMemory& memory, const List& list, ExpressionValues values,
                       std::int64_t j) {
    values.item = j;
    return append_parts(out, memory, list.first_part, list.end_part, values);
}

// Appends the items first..last (first <= last) of a list whose item has parts, each made anew.
ValueFault append_items_one_by_one(std::string& out, FamilyMemory& memory, const List& list,
                                   ExpressionValues values, std::int64_t first, std::int64_t last) {
    for (std::int64_t j = first;; ++j) {
        if (j > first) out.append(list.separator);
        if (ValueFault fault = append_item(out, memory, list, values, j); fault != ValueFault::none) return fault;
        if (j == last) return ValueFault::none;
    }
}

// Appends span + 1 items that are all item, with separator between them, into room made for
// them: what is written is copied again, so that the list takes its output alone ("long ranged
// list" family row: 88.6 -> 20.4 MB for 19.1 MB of output, 1.10 -> 0.09 s).
ValueFault append_same_items(std::string& out, std::string_view item, std::string_view separator, std::uint64_t span) {
    out.append(item);
    if (span == 0) return ValueFault::none;
    const std::size_t start = out.size();
    const std::size_t unit = item.size() + separator.size();
    out.append(separator);
    out.append(item);
    std::uint64_t written = 1;
    while (written < span) {
        std::uint64_t more = std::min(written, span - written);
        out.append(out, start, static_cast<std::size_t>(more) * unit);
        written += more;
    }
    return ValueFault::none;
}

// Where item first + k of a grown list begins in its text: from the mark at or before it on.
std::size_t grown_item_start(const GrownItems& grown, std::uint64_t k, std::size_t separator) {
    const std::uint64_t mark = k / grown_mark_step * grown_mark_step;
    std::size_t sizes = 0;
    for (std::uint64_t t = mark; t < k; ++t) sizes += grown.sizes[t];
    return grown.marks[k / grown_mark_step] + sizes + static_cast<std::size_t>(k - mark) * separator;
}

// Appends the items first..last of a list whose item has parts. A list whose items do not read
// i is grown from copy to copy and its items first..last copied ("dense conditions" family
// row: 731 -> 74 million instructions, 0.21 s -> 0.045 s on a loaded machine). It starts again
// at first when more of it would lie ahead of first than the copy takes, so that it holds no
// more than about twice the longest list a copy writes.
ValueFault append_items(std::string& out, FamilyMemory& memory, const List& list, ExpressionValues values,
                        std::int64_t first, std::int64_t last) {
    if (last < first) return ValueFault::none;
    // The items less one: from the smallest number to the largest it still fits.
    const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
    std::uint64_t item_bytes = 0;
    for (std::size_t p = list.first_part; p < list.end_part; ++p)
        item_bytes += std::max<std::size_t>(memory.parts[p].text.size(), 1);
    // Empty items and separators write nothing, however many.
    if (item_bytes == 0 && list.separator.empty()) return ValueFault::none;
    if (ValueFault fault = make_room_for_list(out, span, item_bytes, list.separator.size()); fault != ValueFault::none)
        return fault;
    // An item of text alone: every item is the same.
    const bool same = list.first_part == list.end_part ||
                      (list.first_part + 1 == list.end_part && memory.parts[list.first_part].kind == PartKind::text);
    if (same) return append_same_items(out, list.item, list.separator, span);
    if (list.grown == no_grown_list) return append_items_one_by_one(out, memory, list, values, first, last);
    GrownItems& grown = memory.grown[list.grown];
    if (grown.one_by_one) return append_items_one_by_one(out, memory, list, values, first, last);
    const std::uint64_t items = span + 1;
    // Items that no copy has written are never made: they could fail where no copy fails.
    if (grown.sizes.empty() || first < grown.first ||
        static_cast<std::uint64_t>(first) - static_cast<std::uint64_t>(grown.first) > items) {
        grown.first = first;
        grown.text.clear();
        grown.sizes.clear();
        grown.marks.clear();
    }
    const std::uint64_t skipped = static_cast<std::uint64_t>(first) - static_cast<std::uint64_t>(grown.first);
    while (grown.sizes.size() < skipped + items) {
        const std::size_t before = grown.text.size();
        if (!grown.sizes.empty()) grown.text.append(list.separator);
        const std::size_t item_start = grown.text.size();
        std::int64_t j = static_cast<std::int64_t>(static_cast<std::uint64_t>(grown.first) + grown.sizes.size());
        if (ValueFault fault = append_item(grown.text, memory, list, values, j); fault != ValueFault::none) {
            grown.text.resize(before);
            return fault;
        }
        // A size of one byte keeps the list within about twice its text (10,000,000 items of
        // "%{j*0}": 90 -> 44 MB, for 2 to 10% more instructions on the rows); items as long as
        // that take their expressions' work, at most one for 255 bytes, one by one instead.
        if (grown.text.size() - item_start > UINT8_MAX) {
            grown = {};
            grown.one_by_one = true;
            return append_items_one_by_one(out, memory, list, values, first, last);
        }
        if (grown.sizes.size() % grown_mark_step == 0) grown.marks.push_back(item_start);
        grown.sizes.push_back(static_cast<std::uint8_t>(grown.text.size() - item_start));
    }
    const std::size_t begin = grown_item_start(grown, skipped, list.separator.size());
    const std::size_t end = grown_item_start(grown, skipped + items - 1, list.separator.size()) +
                            grown.sizes[skipped + items - 1];
    out.append(grown.text, begin, end - begin);
    return ValueFault::none;
}

// Appends a value token's value.
ValueFault append_output(std::string& out, FamilyMemory& memory, PieceKind, const Value& token,
                         const ExpressionValues& values) {
    std::int64_t value = 0;
    ValueFault fault = value_of(memory, token.expression, values, value);
    if (fault == ValueFault::none) append_value(out, value);
    return fault;
}

// Appends a choice's THEN or ELSE.
ValueFault append_output(std::string& out, FamilyMemory& memory, PieceKind, const Choice& choice,
                         const ExpressionValues& values) {
    std::int64_t value = 0;
    if (ValueFault fault = value_of(memory, choice.condition, values, value); fault != ValueFault::none) return fault;
    if (choice.then_parts == choice.end_parts) {
        out.append(value != 0 ? choice.then : choice.otherwise);
        return ValueFault::none;
    }
    if (value != 0) return append_parts(out, memory, choice.then_parts, choice.else_parts, values);
    return append_parts(out, memory, choice.else_parts, choice.end_parts, values);
}

// Appends a list of one of the three list kinds.
ValueFault append_output(std::string& out, FamilyMemory& memory, PieceKind kind, const List& list,
                         const ExpressionValues& values) {
    if (kind == PieceKind::list) return append_iter_list(out, list, values.count);
    if (kind == PieceKind::item_list) return append_items(out, memory, list, values, 1, values.count);
    std::int64_t first = 0;
    std::int64_t last = 0;
    ValueFault fault = value_of(memory, list.first, values, first);
    if (fault == ValueFault::none) fault = value_of(memory, list.last, values, last);
    if (fault == ValueFault::none) fault = append_items(out, memory, list, values, first, last);
    return fault;
}

// Appends what a value, choice or list token writes, or copies what the copy being written wrote
// for it before. A copy often writes the same token on many lines, a token's record is one for
// all of them, and copying what is written costs less than working it out again ("short
// conditions" row, N = 2000: 163 -> 76 million instructions; "dense conditions": 27.4 -> 15.9
// million; a 200 KB "family line": 19.5 -> 15.3 million).
template <typename Record>
ValueFault append_once_for_each_copy(std::string& out, FamilyMemory& memory, PieceKind kind, Record& token,
                                     const ExpressionValues& values) {
    if (token.written.copy == memory.copy) {
        // A view of out's own bytes: append copies them before it lets their room go, and skips
        // the checks of the string-and-place form (the same rows: 65.8 -> 64.3 and 15.2 -> 14.8
        // million instructions).
        out.append(out.data() + token.written.at, token.written.size);
        return ValueFault::none;
    }
    const std::size_t at = out.size();
    ValueFault fault = append_output(out, memory, kind, token, values);
    token.written = {memory.copy, at, out.size() - at};
    return fault;
}

// Appends what piece writes behind its text for values, its token standing in block at
// token_at; sets size to the token's bytes, told by its record, and jump to the jump it takes,
// if any. The size comes with the record the piece reads anyway: a call of token_size for each
// piece cost 4.5% of the "short conditions" row's instructions.
ValueFault append_token(std::string& out, FamilyMemory& memory, const Piece& piece, std::string_view block,
                        std::size_t token_at, const ExpressionValues& values, std::size_t& size, const Jump*& jump) {
    std::int64_t value = 0;
    ValueFault fault = ValueFault::none;
    switch (piece.kind) {
    case PieceKind::text: size = 0; break;
    case PieceKind::at_sign:
        size = 2;
        out.push_back('@');
        break;
    case PieceKind::number:
        size = memory.numbers[piece.index];
        // iter's number token computes in 32 bits; a count beyond them is for "@=i@".
        if (values.count < INT32_MIN || values.count > INT32_MAX) return ValueFault::overflow;
        append_number(out, block.substr(token_at + 1, size - 2), static_cast<std::int32_t>(values.count));
        break;
    case PieceKind::value:
        size = memory.values[piece.index].token;
        fault = append_once_for_each_copy(out, memory, piece.kind, memory.values[piece.index], values);
        break;
    case PieceKind::choice:
        size = memory.choices[piece.index].token;
        fault = append_once_for_each_copy(out, memory, piece.kind, memory.choices[piece.index], values);
        break;
    case PieceKind::list:
    case PieceKind::item_list:
    case PieceKind::ranged_list:
        size = memory.lists[piece.index].token;
        fault = append_once_for_each_copy(out, memory, piece.kind, memory.lists[piece.index], values);
        break;
    case PieceKind::line_condition:
    case PieceKind::region_if: {
        const Jump& condition = memory.jumps[piece.index];
        size = condition.token;
        if ((fault = value_of(memory, condition.condition, values, value)) == ValueFault::none && value == 0)
            jump = &condition;
        break;
    }
    case PieceKind::region_else:
        size = memory.jumps[piece.index].token;
        jump = &memory.jumps[piece.index];
        break;
    case PieceKind::region_end: size = memory.jumps[piece.index].token; break;
    }
    return fault;
}

// The failure of a piece that met fault while a copy was written, at its token at at.
Failure value_failure(ValueFault fault, const Piece& piece, std::string_view token, std::size_t at) {
    if (fault == ValueFault::out_of_memory) return {FailureKind::out_of_memory};
    FailureKind kind = fault == ValueFault::overflow ? FailureKind::overflow : FailureKind::division_by_zero;
    // A region line's token is the line without its line end.
    if (piece.kind == PieceKind::region_if) {
        if (token.ends_with('\n')) token.remove_suffix(1);
        if (token.ends_with('\r')) token.remove_suffix(1);
    }
    std::string_view reason = piece.kind == PieceKind::number ? "the count does not fit in 32 bits; @=i@ writes it" : "";
    return fault_at(kind, token.substr(1, token.size() - 2), reason, at);
}

}  // namespace

Failure expand_family_pieces(std::string_view block, std::int64_t count, std::int32_t count_limit,
                             std::string& out, FamilyMemory& memory, std::vector<LineShift>* shifts) {
    const std::size_t start = out.size();
    // Held here: the bytes written could be any object's to the compiler, which would read the
    // vector's bounds again for each piece ("short conditions" row, N = 2000: 68.1 -> 66.6 million
    // instructions; "dense conditions": 15.7 -> 15.3 million).
    const Piece* const pieces = memory.pieces.data();
    const std::size_t piece_count = memory.pieces.size();
    ExpressionValues values{count, count_limit, 0};
    ++memory.copy;
    std::size_t position = 0;        // where pieces[k] begins in the block
    std::uint64_t block_lines = 0;   // the block's line ends ahead of position
    std::uint64_t copy_lines = 0;
    std::int64_t shifted = 0;  // the block's line ends passed less the copy's written, at the last shift
    for (std::size_t k = 0; k < piece_count;) {
        const Piece& piece = pieces[k];
        const std::size_t written = out.size();
        out.append(block.data() + position, piece.text);
        const std::size_t token_at = position + piece.text;
        std::size_t size = 0;
        const Jump* jump = nullptr;
        if (ValueFault fault = append_token(out, memory, piece, block, token_at, values, size, jump);
            fault != ValueFault::none) {
            out.resize(start);
            return value_failure(fault, piece, block.substr(token_at, size), token_at);
        }
        const std::size_t token_end = token_at + size;
        const std::size_t from = position;
        k = jump ? jump->to : k + 1;
        position = jump ? jump->at : token_end;
        if (!shifts) continue;
        copy_lines += static_cast<std::uint64_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), '\n'));
        block_lines = jump ? jump->lines
                           : block_lines + static_cast<std::uint64_t>(std::count(block.begin() + static_cast<std::ptrdiff_t>(from),
                                                                                 block.begin() + static_cast<std::ptrdiff_t>(token_end), '\n'));
        std::int64_t difference = static_cast<std::int64_t>(block_lines - copy_lines);
        if (difference == shifted) continue;
        shifted = difference;
        shifts->push_back({out.size() - start, position});
    }
    return {};
}

}  // namespace argforge
