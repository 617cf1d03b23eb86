#include "family/copy_writer.h"

#include "counted_copy/token_expansion.h"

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

// The most room a list may ask for: no process maps more than 2^57 bytes (five-level page
// tables). Larger room fails without a call of the allocator, which a sanitizer's allocator
// would end the run on instead of failing it.
constexpr std::uint64_t most_list_room = std::uint64_t{1} << 57;

// Makes room in out for a list of span + 1 items of at least item bytes each, separated by
// separator bytes, ahead of writing it: a list that cannot be held fails at once, instead of
// once it has filled the memory, and a count of items never wraps. Room grows at least twice
// over, as appending would grow it.
ValueFault make_room_for_list(std::string& out, std::uint64_t span, std::uint64_t item, std::uint64_t separator) {
    std::uint64_t least = saturating_add(saturating_add(saturating_multiply(span, item), item),
                                         saturating_multiply(span, separator));
    if (least <= out.capacity() - out.size()) return ValueFault::none;
    if (least > out.max_size() - out.size() || least > most_list_room) return ValueFault::out_of_memory;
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

// The most bytes a value's decimal text takes: a sign and 19 digits.
constexpr std::size_t most_value_bytes = 20;

// Writes value in decimal at to, which has room for most_value_bytes, two digits for each
// division ("short conditions" family row, N = 2000: 199 -> 195 million instructions); returns
// where the digits end.
char* write_value(char* to, std::int64_t value) {
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude < 10 && value >= 0) {
        *to = static_cast<char>('0' + magnitude);
        return to + 1;
    }
    char digits[most_value_bytes];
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
    const std::size_t size = static_cast<std::size_t>(digits + sizeof digits - start);
    std::memcpy(to, start, size);
    return to + size;
}

// Appends value in decimal.
void append_value(std::string& out, std::int64_t value) {
    char digits[most_value_bytes];
    out.append(digits, write_value(digits, value));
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

// The bytes a grown list holds at most, beyond its last item: a longer list would be held twice,
// with its copy, where copying saves only the work of short items ("long numbered list" family
// row, 3,000,000 items for 25.9 MB: 84 -> 39 MB; lists under 1 MB as fast as before).
constexpr std::size_t most_grown_text = 1 << 20;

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
// more than about twice the longest list a copy writes. Past most_grown_text it grows no more
// and the items beyond are made one by one, so that a long list takes about its text in the copy
// alone, not that again in its grown list.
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
    while (grown.sizes.size() < skipped + items && grown.text.size() < most_grown_text) {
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
    const std::uint64_t held =
        grown.sizes.size() > skipped ? std::min<std::uint64_t>(grown.sizes.size() - skipped, items) : 0;
    if (held > 0) {
        const std::size_t begin = grown_item_start(grown, skipped, list.separator.size());
        const std::size_t end = grown_item_start(grown, skipped + held - 1, list.separator.size()) +
                                grown.sizes[skipped + held - 1];
        out.append(grown.text, begin, end - begin);
        if (held == items) return ValueFault::none;
        out.append(list.separator);
    }
    return append_items_one_by_one(out, memory, list, values, first + static_cast<std::int64_t>(held), last);
}

// The copy being written into out: out's size runs ahead of the copy's bytes by room, so that a
// piece's bytes are copies and stores through a pointer and the copy's size is set once, where it
// ends or a helper that appends to out takes over, instead of a string append with its checks
// for each text and token ("short conditions" family row, N = 2000: 64.3 -> 55.5 million
// instructions; "dense conditions" at N = 100: 4.62 -> 4.23 million; a 200 KB "family line":
// 14.8 -> 13.9 million).
struct CopyBytes {
    std::string& out;
    std::size_t end;  // where the copy's bytes end; out's bytes behind them are room
};

// A copy of this many bytes is two instructions: a write of up to this many bytes copies this
// many, when there is room for them and as many to read.
constexpr std::size_t short_copy = 16;

// The room made beyond what a write needs: a few pieces' bytes, which out's resize zeroes once
// (against 256 bytes, "short conditions" row at N = 2000: 54.2 -> 53.9 million instructions,
// "dense conditions" at N = 100: 4.13 -> 4.00 million; 4096 bytes zero more than they save, 69.9
// million on the first).
constexpr std::size_t spare_room = 1024;

// Makes room for more bytes and a short copy behind the copy's bytes.
void make_room(CopyBytes& copy, std::size_t more) {
    copy.out.resize(copy.end + more + short_copy + spare_room);
}

// Where room for more bytes and a short copy begins, behind the copy's bytes.
inline char* room_for(CopyBytes& copy, std::size_t more) {
    if (copy.out.size() - copy.end < more + short_copy) make_room(copy, more);
    return copy.out.data() + copy.end;
}

// Copies size bytes from `from`, whose bytes may be read up to from_end, to `to`, which has room
// for a short copy beyond them. Pieces' texts and tokens' bytes are mostly a few bytes, whose
// copy costs less than a call of memcpy for each.
inline void copy_bytes(char* to, const char* from, std::size_t size, const char* from_end) {
    if (size <= short_copy && from_end - from >= static_cast<std::ptrdiff_t>(short_copy))
        std::memcpy(to, from, short_copy);
    else if (size != 0)  // an empty text may have no bytes at all; skipping its call also took the
                         // "short conditions" row at N = 2000 from 53.9 to 52.4 million instructions
        std::memcpy(to, from, size);
}

// Writes size bytes at from, which lie outside out and may be read up to from_end, behind the
// copy's bytes.
inline void write_bytes(CopyBytes& copy, const char* from, std::size_t size, const char* from_end) {
    copy_bytes(room_for(copy, size), from, size, from_end);
    copy.end += size;
}

// Writes a value token's value.
ValueFault write_output(CopyBytes& copy, FamilyMemory& memory, PieceKind, const Value& token,
                        const ExpressionValues& values) {
    std::int64_t value = 0;
    ValueFault fault = value_of(memory, token.expression, values, value);
    if (fault == ValueFault::none) copy.end = static_cast<std::size_t>(
        write_value(room_for(copy, most_value_bytes), value) - copy.out.data());
    return fault;
}

// Writes a choice's THEN or ELSE; one with values through the string's appends.
ValueFault write_output(CopyBytes& copy, FamilyMemory& memory, PieceKind, const Choice& choice,
                        const ExpressionValues& values) {
    std::int64_t value = 0;
    if (ValueFault fault = value_of(memory, choice.condition, values, value); fault != ValueFault::none) return fault;
    if (choice.then_parts == choice.end_parts) {
        std::string_view text = value != 0 ? choice.then : choice.otherwise;
        write_bytes(copy, text.data(), text.size(), text.data() + text.size());
        return ValueFault::none;
    }
    copy.out.resize(copy.end);
    ValueFault fault = value != 0 ? append_parts(copy.out, memory, choice.then_parts, choice.else_parts, values)
                                  : append_parts(copy.out, memory, choice.else_parts, choice.end_parts, values);
    copy.end = copy.out.size();
    return fault;
}

// Writes a list of one of the three list kinds, through the string's appends: a list makes its
// own room for all of its items.
ValueFault write_output(CopyBytes& copy, FamilyMemory& memory, PieceKind kind, const List& list,
                        const ExpressionValues& values) {
    copy.out.resize(copy.end);
    ValueFault fault = ValueFault::none;
    if (kind == PieceKind::list) fault = append_iter_list(copy.out, list, values.count);
    else if (kind == PieceKind::item_list) fault = append_items(copy.out, memory, list, values, 1, values.count);
    else {
        std::int64_t first = 0;
        std::int64_t last = 0;
        fault = value_of(memory, list.first, values, first);
        if (fault == ValueFault::none) fault = value_of(memory, list.last, values, last);
        if (fault == ValueFault::none) fault = append_items(copy.out, memory, list, values, first, last);
    }
    copy.end = copy.out.size();
    return fault;
}

// Writes what a value, choice or list token writes, or copies what the copy being written wrote
// for it before. A copy often writes the same token on many lines, a token's record is one for
// all of them, and copying what is written costs less than working it out again ("short
// conditions" row, N = 2000: 163 -> 76 million instructions; "dense conditions": 27.4 -> 15.9
// million; a 200 KB "family line": 19.5 -> 15.3 million).
template <typename Record>
ValueFault write_once_for_each_copy(CopyBytes& copy, FamilyMemory& memory, PieceKind kind, Record& token,
                                    const ExpressionValues& values) {
    if (token.written.copy == memory.copy) {
        // What this copy wrote is followed by room for a short copy, which may be read without a
        // check ("short conditions" row, N = 2000: 55.4 -> 54.2 million instructions).
        char* to = room_for(copy, token.written.size);
        const char* from = copy.out.data() + token.written.at;
        if (token.written.size <= short_copy) std::memmove(to, from, short_copy);
        else std::memcpy(to, from, token.written.size);
        copy.end += token.written.size;
        return ValueFault::none;
    }
    const std::size_t at = copy.end;
    ValueFault fault = write_output(copy, memory, kind, token, values);
    token.written = {memory.copy, at, copy.end - at};
    return fault;
}

// Writes what piece writes behind its text for values, its token standing in block at
// token_at; sets size to the token's bytes, told by its record, and jump to the jump it takes,
// if any. The size comes with the record the piece reads anyway: a call of token_size for each
// piece cost 4.5% of the "short conditions" row's instructions.
ValueFault write_token(CopyBytes& copy, FamilyMemory& memory, const Piece& piece, std::string_view block,
                       std::size_t token_at, const ExpressionValues& values, std::size_t& size, const Jump*& jump) {
    std::int64_t value = 0;
    ValueFault fault = ValueFault::none;
    switch (piece.kind) {
    case PieceKind::text: size = 0; break;
    case PieceKind::at_sign:
        size = 2;
        *room_for(copy, 1) = '@';
        ++copy.end;
        break;
    case PieceKind::number:
        size = memory.numbers[piece.index];
        // iter's number token computes in 32 bits; a count beyond them is for "@=i@".
        if (values.count < INT32_MIN || values.count > INT32_MAX) return ValueFault::overflow;
        copy.out.resize(copy.end);
        append_number(copy.out, block.substr(token_at + 1, size - 2), static_cast<std::int32_t>(values.count));
        copy.end = copy.out.size();
        break;
    case PieceKind::value:
        size = memory.values[piece.index].token;
        fault = write_once_for_each_copy(copy, memory, piece.kind, memory.values[piece.index], values);
        break;
    case PieceKind::choice:
        size = memory.choices[piece.index].token;
        fault = write_once_for_each_copy(copy, memory, piece.kind, memory.choices[piece.index], values);
        break;
    case PieceKind::list:
    case PieceKind::item_list:
    case PieceKind::ranged_list:
        size = memory.lists[piece.index].token;
        fault = write_once_for_each_copy(copy, memory, piece.kind, memory.lists[piece.index], values);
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
    CopyBytes copy{out, start};
    for (std::size_t k = 0; k < piece_count;) {
        const Piece& piece = pieces[k];
        const std::size_t written = copy.end;
        write_bytes(copy, block.data() + position, piece.text, block.data() + block.size());
        const std::size_t token_at = position + piece.text;
        std::size_t size = 0;
        const Jump* jump = nullptr;
        if (ValueFault fault = write_token(copy, memory, piece, block, token_at, values, size, jump);
            fault != ValueFault::none) {
            out.resize(start);
            return value_failure(fault, piece, block.substr(token_at, size), token_at);
        }
        const std::size_t token_end = token_at + size;
        const std::size_t from = position;
        k = jump ? jump->to : k + 1;
        position = jump ? jump->at : token_end;
        if (!shifts) continue;
        copy_lines += static_cast<std::uint64_t>(std::count(out.data() + written, out.data() + copy.end, '\n'));
        block_lines = jump ? jump->lines
                           : block_lines + static_cast<std::uint64_t>(std::count(block.begin() + static_cast<std::ptrdiff_t>(from),
                                                                                 block.begin() + static_cast<std::ptrdiff_t>(token_end), '\n'));
        std::int64_t difference = static_cast<std::int64_t>(block_lines - copy_lines);
        if (difference == shifted) continue;
        shifted = difference;
        shifts->push_back({copy.end - start, position});
    }
    out.resize(copy.end);
    return {};
}

}  // namespace argforge
