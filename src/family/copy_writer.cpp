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

// Appends an iter list: once without "%%", else an item for each number 1..count.
ValueFault append_iter_list(std::string& out, const Piece& piece, std::int64_t count) {
    if (count <= 0) return ValueFault::none;
    if (piece.text.find("%%") == npos) {
        out.append(piece.text);
        return ValueFault::none;
    }
    // An item takes at least half its bytes: "%%" writes one digit or more.
    const std::uint64_t span = static_cast<std::uint64_t>(count) - 1;
    if (ValueFault fault = make_room_for_list(out, span, piece.text.size() / 2, piece.other.size());
        fault != ValueFault::none)
        return fault;
    for (std::int64_t j = 1; j <= count; ++j) {
        if (j > 1) out.append(piece.other);
        append_replaced(out, piece.text, "%%", decimal_text(j).view());
    }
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

// The value of the expression at root for values, worked out as seldom as its memo allows
// ("short conditions" family row, N = 2000: 280 -> 199 million instructions; "dense conditions" at N = 100: 13.5 -> 10.5 million).
ValueFault value_of(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values, std::int64_t& result) {
    ExpressionMemo& memo = memory.memos[root];
    if (memo.reads_item) {
        if (!memo.item_left && !memo.item_right) return evaluate_expression(memory.expressions, root, values, result);
        const ExpressionNode& node = memory.expressions[root];
        std::int64_t side = 0;
        if (ValueFault fault = value_of(memory, memo.item_left ? node.b : node.a, values, side); fault != ValueFault::none)
            return fault;
        return memo.item_left ? apply_operator(node.op, values.item, side, result)
                              : apply_operator(node.op, side, values.item, result);
    }
    if (memo.copy != memory.copy && memo.copy != every_copy) {
        memo.fault = evaluate_expression(memory.expressions, root, values, memo.value);
        memo.copy = memo.reads_count ? memory.copy : every_copy;
    }
    result = memo.value;
    return memo.fault;
}

// Appends the parts first..end, "%%" as the item number of values.
ValueFault append_parts(std::string& out, FamilyMemory& memory, std::size_t first, std::size_t end,
                        const ExpressionValues& values) {
    for (std::size_t p = first; p < end; ++p) {
        const ItemPart& part = memory.parts[p];
        std::int64_t value = values.item;
        if (part.text.empty() && !part.is_number)
            if (ValueFault fault = value_of(memory, part.expression, values, value);
                fault != ValueFault::none)
                return fault;
        if (part.text.empty()) append_value(out, value);
        else out.append(part.text);
    }
    return ValueFault::none;
}

// Appends item j of a list whose item has parts.
ValueFault append_item(std::string& out, FamilyMemory& memory, const Piece& piece, ExpressionValues values,
                       std::int64_t j) {
    values.item = j;
    return append_parts(out, memory, piece.first_part, piece.end_part, values);
}

// Appends the items first..last (first <= last) of a list whose item has parts, each made anew.
ValueFault append_items_one_by_one(std::string& out, FamilyMemory& memory, const Piece& piece,
                                   ExpressionValues values, std::int64_t first, std::int64_t last) {
    for (std::int64_t j = first;; ++j) {
        if (j > first) out.append(piece.other);
        if (ValueFault fault = append_item(out, memory, piece, values, j); fault != ValueFault::none) return fault;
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
ValueFault append_items(std::string& out, FamilyMemory& memory, const Piece& piece, ExpressionValues values,
                        std::int64_t first, std::int64_t last) {
    if (last < first) return ValueFault::none;
    // The items less one: from the smallest number to the largest it still fits.
    const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
    std::uint64_t item_bytes = 0;
    for (std::size_t p = piece.first_part; p < piece.end_part; ++p)
        item_bytes += std::max<std::size_t>(memory.parts[p].text.size(), 1);
    // Empty items and separators write nothing, however many.
    if (item_bytes == 0 && piece.other.empty()) return ValueFault::none;
    if (ValueFault fault = make_room_for_list(out, span, item_bytes, piece.other.size()); fault != ValueFault::none)
        return fault;
    // An item of text alone: every item is the same.
    const bool same = piece.first_part == piece.end_part ||
                      (piece.first_part + 1 == piece.end_part && !memory.parts[piece.first_part].text.empty());
    if (same) return append_same_items(out, piece.text, piece.other, span);
    if (piece.grown == no_grown_list) return append_items_one_by_one(out, memory, piece, values, first, last);
    GrownItems& grown = memory.grown[piece.grown];
    if (grown.one_by_one) return append_items_one_by_one(out, memory, piece, values, first, last);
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
        if (!grown.sizes.empty()) grown.text.append(piece.other);
        const std::size_t item_start = grown.text.size();
        std::int64_t j = static_cast<std::int64_t>(static_cast<std::uint64_t>(grown.first) + grown.sizes.size());
        if (ValueFault fault = append_item(grown.text, memory, piece, values, j); fault != ValueFault::none) {
            grown.text.resize(before);
            return fault;
        }
        // A size of one byte keeps the list within about twice its text (10,000,000 items of
        // "%{j*0}": 90 -> 44 MB, for 2 to 10% more instructions on the rows); items as long as
        // that take their expressions' work, at most one for 255 bytes, one by one instead.
        if (grown.text.size() - item_start > UINT8_MAX) {
            grown = {};
            grown.one_by_one = true;
            return append_items_one_by_one(out, memory, piece, values, first, last);
        }
        if (grown.sizes.size() % grown_mark_step == 0) grown.marks.push_back(item_start);
        grown.sizes.push_back(static_cast<std::uint8_t>(grown.text.size() - item_start));
    }
    const std::size_t begin = grown_item_start(grown, skipped, piece.other.size());
    const std::size_t end = grown_item_start(grown, skipped + items - 1, piece.other.size()) +
                            grown.sizes[skipped + items - 1];
    out.append(grown.text, begin, end - begin);
    return ValueFault::none;
}

// Appends what piece writes for values and sets next to the piece written next.
ValueFault append_piece(std::string& out, FamilyMemory& memory, const Piece& piece, ExpressionValues values,
                        std::size_t& next) {
    std::int64_t value = 0;
    std::int64_t last = 0;
    ValueFault fault = ValueFault::none;
    switch (piece.kind) {
    case PieceKind::text: out.append(piece.text); break;
    case PieceKind::number:
        // iter's number token computes in 32 bits; a count beyond them is for "@=i@".
        if (values.count < INT32_MIN || values.count > INT32_MAX) return ValueFault::overflow;
        append_number(out, piece.text, static_cast<std::int32_t>(values.count));
        break;
    case PieceKind::value:
        if ((fault = value_of(memory, piece.expression, values, value)) == ValueFault::none)
            append_value(out, value);
        break;
    case PieceKind::choice:
        if ((fault = value_of(memory, piece.expression, values, value)) != ValueFault::none) break;
        if (piece.first_part == piece.end_part) out.append(value != 0 ? piece.text : piece.other);
        else if (value != 0) fault = append_parts(out, memory, piece.first_part, piece.other_part, values);
        else fault = append_parts(out, memory, piece.other_part, piece.end_part, values);
        break;
    case PieceKind::list: fault = append_iter_list(out, piece, values.count); break;
    case PieceKind::item_list: fault = append_items(out, memory, piece, values, 1, values.count); break;
    case PieceKind::ranged_list:
        if ((fault = value_of(memory, piece.expression, values, value)) == ValueFault::none &&
            (fault = value_of(memory, piece.last, values, last)) == ValueFault::none)
            fault = append_items(out, memory, piece, values, value, last);
        break;
    case PieceKind::line_condition:
    case PieceKind::region_if:
        if ((fault = value_of(memory, piece.expression, values, value)) == ValueFault::none && value == 0)
            next = piece.jump;
        break;
    case PieceKind::region_else: next = piece.jump; break;
    case PieceKind::region_end: break;
    }
    return fault;
}

// The failure of a piece that met fault while a copy was written, at the piece's "@".
Failure value_failure(ValueFault fault, std::string_view block, const Piece& piece) {
    if (fault == ValueFault::out_of_memory) return {FailureKind::out_of_memory};
    FailureKind kind = fault == ValueFault::overflow ? FailureKind::overflow : FailureKind::division_by_zero;
    std::string_view token = piece.kind == PieceKind::region_if ? piece.text.substr(1, piece.text.size() - 2)
                                                                : block.substr(piece.begin + 1, piece.end - piece.begin - 2);
    std::string_view reason = piece.kind == PieceKind::number ? "the count does not fit in 32 bits; @=i@ writes it" : "";
    return fault_at(kind, token, reason, piece.begin);
}

}  // namespace

Failure expand_family_pieces(std::string_view block, std::int64_t count, std::int32_t count_limit,
                             std::string& out, FamilyMemory& memory, std::vector<LineShift>* shifts) {
    const std::size_t start = out.size();
    const std::vector<Piece>& pieces = memory.pieces;
    ExpressionValues values{count, count_limit, 0};
    ++memory.copy;
    std::uint64_t copy_lines = 0;
    std::int64_t shifted = 0;  // the block's line ends passed less the copy's written, at the last shift
    for (std::size_t k = 0; k < pieces.size();) {
        const Piece& piece = pieces[k];
        std::size_t written = out.size();
        std::size_t next = k + 1;
        if (ValueFault fault = append_piece(out, memory, piece, values, next); fault != ValueFault::none) {
            out.resize(start);
            return value_failure(fault, block, piece);
        }
        k = next;
        if (!shifts) continue;
        copy_lines += static_cast<std::uint64_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), '\n'));
        std::uint64_t passed = k < pieces.size() ? pieces[k].lines_before : memory.block_lines;
        std::int64_t difference = static_cast<std::int64_t>(passed - copy_lines);
        if (difference == shifted) continue;
        shifted = difference;
        shifts->push_back({out.size() - start, k < pieces.size() ? pieces[k].begin : block.size()});
    }
    return {};
}

}  // namespace argforge
