#include "family/copy_writer.h"

#include "counted_copy/token_expansion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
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

// 10 to the powers 0 to 19.
constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10;
    return powers;
}();

// The digits of magnitude in decimal: from its bits' count, log10(2) being about 1233 / 4096,
// and one comparison.
inline std::size_t decimal_digits(std::uint64_t magnitude) {
    const std::uint64_t nonzero = magnitude | 1;
    const auto guess = static_cast<std::size_t>(std::bit_width(nonzero) * 1233 >> 12);
    return guess + (nonzero >= powers_of_ten[guess]);
}

// Writes value in decimal at to, which has room for most_value_bytes, two digits for each
// division ("short conditions" family row, N = 2000: 199 -> 195 million instructions); returns
// where the digits end. The digits are written where they go, their count worked out first: made
// in a buffer with small stores and copied whole with wide loads, each copy waited for the stores
// to be done ("long numbered list" family row, median of 7 runs in turn: 120.9 -> 110.7 ms).
char* write_value(char* to, std::int64_t value) {
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (value < 0) *to++ = '-';
    char* const end = to + decimal_digits(magnitude);
    char* start = end;
    for (; magnitude >= 100; magnitude /= 100) {
        start -= 2;
        std::memcpy(start, &decimal_pairs[magnitude % 100 * 2], 2);
    }
    if (magnitude >= 10) std::memcpy(start - 2, &decimal_pairs[magnitude * 2], 2);
    else start[-1] = static_cast<char>('0' + magnitude);
    return end;
}

// Appends value in decimal.
void append_value(std::string& out, std::int64_t value) {
    char digits[most_value_bytes];
    out.append(digits, write_value(digits, value));
}

// A value and what its evaluation ran into, returned together.
struct Decided {
    std::int64_t value;
    ValueFault fault;
};

Decided decide(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values);

// The value of the expression at root, read from its memo where that holds it for this copy: a
// memo's copy is this one, an earlier one or every_copy. The memo's value is read where it is
// asked for, without a call ("short conditions" row, N = 2000: 75.8 -> 68.1 million
// instructions); the copy writer's loop passes the memos and the copy from its own variables.
inline Decided memo_value(FamilyMemory& memory, const ExpressionMemo* memos, std::uint32_t root,
                          const ExpressionValues& values, std::uint64_t copy) {
    const ExpressionMemo& memo = memos[root];
    if (memo.copy < copy) return decide(memory, root, values);
    return {memo.value, ValueFault::none};
}

// The value of the expression at root for values, worked out as seldom as its memo allows.
inline ValueFault value_of(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values,
                           std::int64_t& result) {
    const Decided decided = memo_value(memory, memory.memos.data(), root, values, memory.copy);
    result = decided.value;
    return decided.fault;
}

// The value of an expression that reads j, at root, for values: one that applies an operator to
// j and a side that does not read j costs that operator alone, the side's memo following its own.
ValueFault work_out_item_value(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values,
                               std::int64_t& result) {
    const ExpressionMemo& memo = memory.memos[root];
    if (!memo.item_left && !memo.item_right) return evaluate_expression(memory.expressions, memo.node, values, result);
    const ExpressionOp op = memory.expressions[memo.node].op;
    const bool item_left = memo.item_left;
    std::int64_t side = 0;
    if (ValueFault fault = value_of(memory, root + 1, values, side); fault != ValueFault::none) return fault;
    return item_left ? apply_operator(op, values.item, side, result) : apply_operator(op, side, values.item, result);
}

// The value of the expression at root for values, when its memo does not hold it for this copy
// ("short conditions" family row, N = 2000: 280 -> 199 million instructions; "dense conditions"
// at N = 100: 13.5 -> 10.5 million). An expression that reads j takes a function of its own, so
// that this one, called for every memo that is out of date, is short ("distinct family line"
// family row: 1,618.5 -> 1,614.0 million instructions).
Decided decide(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values) {
    ExpressionMemo& memo = memory.memos[root];
    if (memo.reads_item) {
        Decided decided{0, ValueFault::none};
        decided.fault = work_out_item_value(memory, root, values, decided.value);
        return decided;
    }
    std::int64_t value = 0;
    const ValueFault fault = evaluate_expression(memory.expressions, memo.node, values, value);
    // A fault ends the copy, so a memo holds values alone: one that met a fault stays out of
    // date, and a read of a memo that holds its value has no fault to test ("short conditions"
    // row, N = 2000: 30.89 -> 29.95 million instructions; "dense conditions" at N = 100: 3.031
    // -> 3.020 million).
    if (fault != ValueFault::none) return {0, fault};
    memo.value = value;
    memo.copy = reads_name(memory.expressions, memo.node, ExpressionOp::count) ? memory.copy : every_copy;
    return {value, ValueFault::none};
}

// Appends the parts first..end, "%%" as the item number of values. A text part is appended
// first, without the test of a value's kind ("long numbered list" family row: 1,481.1 -> 1,469.1
// million instructions).
ValueFault append_parts(std::string& out, FamilyMemory& memory, std::size_t first, std::size_t end,
                        const ExpressionValues& values) {
    for (std::size_t p = first; p < end; ++p) {
        const ItemPart& part = memory.parts[p];
        if (part.kind == PartKind::text) {
            out.append(part.text);
            continue;
        }
        std::int64_t value = values.item;
        if (part.kind == PartKind::value)
            if (ValueFault fault = value_of(memory, part.expression, values, value); fault != ValueFault::none)
                return fault;
        append_value(out, value);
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
    // Items that no copy has written are never made: they could fail where no copy fails. So
    // the list starts again where items would lie between what it holds and first.
    if (grown.sizes.empty() || first < grown.first ||
        static_cast<std::uint64_t>(first) - static_cast<std::uint64_t>(grown.first) >
            std::min<std::uint64_t>(items, grown.sizes.size())) {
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

// GCC and Clang go from a piece's kind to its code through a table of the code's addresses, a GNU
// extension, where the switch tests the kind's bounds and reads a table of offsets; other
// compilers take the switch ("short conditions" row, N = 2000: 24.80 -> 23.29 million
// instructions with GCC, 35.35 -> 31.85 with Clang; "dense conditions" at N = 100: 2.800 ->
// 2.684 million with GCC; GCC made to take the switch: 25.93 million).
#if defined(__GNUC__)
#define ARGFORGE_KIND_TABLE 1
#define ARGFORGE_KIND_TABLE_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpedantic\"")
#define ARGFORGE_KIND_TABLE_END _Pragma("GCC diagnostic pop")
#else
#define ARGFORGE_KIND_TABLE 0
#endif

// The copy writer's loop starts at a 64-byte boundary with GCC and Clang, so that where its code
// lies against the processor's fetch blocks does not change with the code ahead of it in the
// program: the "short conditions" row took 5% more time when a change elsewhere moved the loop
// from 16 to 48 bytes past a boundary (20.2 -> 20.9 ms, median of 31 runs in turn).
#if defined(__GNUC__)
#define ARGFORGE_LOOP_ALIGNMENT __attribute__((aligned(64)))
#else
#define ARGFORGE_LOOP_ALIGNMENT
#endif

// A copy of this many bytes is two instructions: a write of up to this many bytes copies this
// many, when there is room for them and as many to read.
constexpr std::size_t short_copy = 16;

// Marks a written output's copy where the output is longer than a short copy, so that the loop
// tells a short output this copy wrote by one comparison, where it tested the copy and then the
// size ("short conditions" row, N = 2000: 20.51 -> 19.77 million instructions, 21.39 -> 20.75
// with Clang; "dense conditions" at N = 100: 2.581 -> 2.545 million; a 200 KB "family line":
// 9.03 -> 8.91 million; "distinct family line", whose tokens are each written once, 798.1 ->
// 803.4 million). No run reaches 2^63 copies.
constexpr std::uint64_t long_output = std::uint64_t{1} << 63;

// Where the copy numbered copy wrote size bytes at at.
inline Written written_at(std::uint64_t copy, std::size_t at, std::size_t size) {
    return {copy | std::uint64_t{size > short_copy} << 63, at, size};
}

// The room the copy writer's loop makes sure of ahead of a short text: the text, and two short
// copies of a token behind it.
constexpr std::size_t fast_room = 3 * short_copy;

// The least room a write makes: a few pieces' bytes, which out's resize zeroes once (against 256
// bytes, "short conditions" row at N = 2000: 54.2 -> 53.9 million instructions, "dense
// conditions" at N = 100: 4.13 -> 4.00 million). Against 1024 bytes, a copy of up to about 2 KB
// makes its room once, not twice, where the second time was a call from the middle of the loop:
// "short conditions" at N = 200,000, 127.6 -> 123.1 ms (the least of ten runs, mean over four
// placements of the loop's code); 3072 and 4096 bytes were no faster. Under 2 KB, with the bytes
// a write needs within it, not added: the zeroing of 2 KB and more is a "rep stosb" on the
// machine measured, which an instruction count takes byte by byte, and took the row's
// instructions at N = 2000 from 19.4 to 23.0 million, those of "dense conditions" at N = 100
// from 2.5 to 5.9 million, for the same time; now 19.1 and 2.5 million.
constexpr std::size_t spare_room = 1984;

// The copy being written into out: out's size runs ahead of the copy's bytes by room, so that a
// piece's bytes are copies and stores through a pointer and the copy's size is set once, where it
// ends or a helper that appends to out takes over, instead of a string append with its checks
// for each text and token ("short conditions" family row, N = 2000: 64.3 -> 55.5 million
// instructions; "dense conditions" at N = 100: 4.62 -> 4.23 million; a 200 KB "family line":
// 14.8 -> 13.9 million).
struct CopyRoom {
    char* base;  // out's bytes
    char* at;    // where the copy's bytes end
    // fast_room ahead of where the room behind them ends: the loop's bound for a short text, so
    // that its test is a comparison alone ("short conditions" row, N = 2000: 23.29 -> 22.77
    // million instructions, 31.85 -> 30.96 with Clang; "dense conditions" at N = 100: 2.684 ->
    // 2.663 million)
    char* fast_end;
};

// The bytes of room behind the copy's bytes.
inline std::size_t room_left(const CopyRoom& room) {
    return static_cast<std::size_t>(room.fast_end + fast_room - room.at);
}

// The copy's bytes, out's bytes up to size, and the room behind them up to out's size, which
// holds fast_room bytes at least.
inline CopyRoom room_behind(std::string& out, std::size_t size) {
    return {out.data(), out.data() + size, out.data() + out.size() - fast_room};
}

// The copy's bytes, out's bytes up to size, with room for more bytes and a short copy behind
// them, and spare_room at least.
CopyRoom make_room(std::string& out, std::size_t size, std::size_t more) {
    out.resize(size + std::max(more + short_copy, spare_room));
    return room_behind(out, size);
}

// Copies a short copy's bytes, which may overlap, from `from` to `to`: through a buffer of its
// own, so that it stays a load and a store, never a call the compiler makes of two copies of
// which one is short.
inline void copy_short(char* to, const char* from) {
    char bytes[short_copy];
    std::memcpy(bytes, from, short_copy);
    std::memcpy(to, bytes, short_copy);
}

// Copies two short copies' bytes from `from` to `to`, one short copy after the other, where the
// bytes wanted, up to two short copies' of them from `from`, end at `to` or ahead of it: the
// first copy's store then changes none of them. A buffer for both copies at once was kept on the
// stack, two stores and two loads more.
inline void copy_short_twice(char* to, const char* from) {
    copy_short(to, from);
    copy_short(to + short_copy, from + short_copy);
}

// Writes size bytes at from, which lie outside out, behind the copy's bytes.
inline void write_bytes(CopyRoom& room, std::string& out, const char* from, std::size_t size) {
    if (room_left(room) < size + short_copy)
        room = make_room(out, static_cast<std::size_t>(room.at - room.base), size);
    if (size != 0) std::memcpy(room.at, from, size);
    room.at += size;
}

// Writes a piece's text of size bytes at from, in the block, behind the copy's bytes, with room
// for two short copies of a token behind it; the copy's end is left where the text begins. A
// text that starts before readable may be read a short copy long.
void write_text(CopyRoom& room, std::string& out, const char* from, std::size_t size, const char* readable) {
    if (room_left(room) < size + 2 * short_copy)
        room = make_room(out, static_cast<std::size_t>(room.at - room.base), size + short_copy);
    if (size <= short_copy && from < readable) copy_short(room.at, from);
    // An empty text may have no bytes at all; skipping its call also took the "short
    // conditions" row at N = 2000 from 53.9 to 52.4 million instructions.
    else if (size != 0) std::memcpy(room.at, from, size);
}

// Leaves out with the copy's bytes alone, for a write through its appends.
inline std::string& appendable(CopyRoom room, std::string& out) {
    out.resize(static_cast<std::size_t>(room.at - room.base));
    return out;
}

// The room made behind a write through out's appends: enough for the pieces up to the next
// list of a line dense with them, where the spare room of make_room, zeroed again for each list,
// cost about 100 instructions a list ("distinct family line" family row: 1,611 -> 1,602 million
// instructions).
constexpr std::size_t room_after_appends = 256;

// The copy's bytes after a write through out's appends, and room behind them.
inline CopyRoom appended(std::string& out) {
    const std::size_t size = out.size();
    out.resize(size + 2 * short_copy + room_after_appends);
    return room_behind(out, size);
}

// Writes a choice's THEN or ELSE; one with values through out's appends.
ValueFault write_output(CopyRoom& room, std::string& out, FamilyMemory& memory, PieceKind, const Choice& choice,
                        const ExpressionValues& values) {
    std::int64_t value = 0;
    if (ValueFault fault = value_of(memory, choice.condition, values, value); fault != ValueFault::none) return fault;
    if (choice.then_parts == choice.end_parts) {
        std::string_view text = value != 0 ? choice.then : choice.otherwise;
        write_bytes(room, out, text.data(), text.size());
        return ValueFault::none;
    }
    std::string& appending = appendable(room, out);
    ValueFault fault = value != 0 ? append_parts(appending, memory, choice.then_parts, choice.else_parts, values)
                                  : append_parts(appending, memory, choice.else_parts, choice.end_parts, values);
    room = appended(out);
    return fault;
}

// The most items, and the most bytes, of a list written straight into the copy's room. Past a
// few items a grown list's copy costs less than making them ("dense conditions" row at N = 100,
// whose lists grow: 3.037 million instructions with 4 items, 3.040 with 8, 3.060 with 16).
constexpr std::uint64_t short_list_items = 8;
constexpr std::size_t short_list_bytes = 1024;

// The most bytes one item of a list with parts takes: its texts, and a value's longest text for
// each value and item number; 0 when that passes short_list_bytes.
std::size_t most_item_bytes(const FamilyMemory& memory, const List& list) {
    std::size_t bytes = 0;
    for (std::size_t p = list.first_part; p < list.end_part && bytes <= short_list_bytes; ++p) {
        const ItemPart& part = memory.parts[p];
        bytes += part.kind == PartKind::text ? part.text.size() : most_value_bytes;
    }
    return bytes <= short_list_bytes ? bytes : 0;
}

// Writes the items first..last of a short list with parts straight into the copy's room, each
// made anew: the appends, the room they zero, and a grown list's upkeep cost more than making a
// few items ("short conditions" row, N = 2000: 32.0 -> 30.9 million instructions).
ValueFault write_short_list(CopyRoom& room, std::string& out, FamilyMemory& memory, const List& list,
                            ExpressionValues values, std::int64_t first, std::int64_t last, std::size_t need) {
    if (room_left(room) < need + short_copy)
        room = make_room(out, static_cast<std::size_t>(room.at - room.base), need);
    for (std::int64_t j = first;; ++j) {
        values.item = j;
        for (std::size_t p = list.first_part; p < list.end_part; ++p) {
            const ItemPart& part = memory.parts[p];
            if (part.kind == PartKind::text) {
                std::memcpy(room.at, part.text.data(), part.text.size());
                room.at += part.text.size();
                continue;
            }
            std::int64_t value = j;
            if (part.kind == PartKind::value)
                if (ValueFault fault = value_of(memory, part.expression, values, value); fault != ValueFault::none)
                    return fault;
            room.at = write_value(room.at, value);
        }
        if (j == last) return ValueFault::none;
        // A list without a separator has no bytes for it at all.
        if (!list.separator.empty()) std::memcpy(room.at, list.separator.data(), list.separator.size());
        room.at += list.separator.size();
    }
}

// Writes a list of one of the three list kinds: a short one with parts straight into the copy's
// room, any other through out's appends, where a list makes its own room for all of its items.
ValueFault write_output(CopyRoom& room, std::string& out, FamilyMemory& memory, PieceKind kind, const List& list,
                        const ExpressionValues& values) {
    std::int64_t first = 1;
    std::int64_t last = values.count;
    if (kind == PieceKind::ranged_list) {
        ValueFault fault = value_of(memory, list.first, values, first);
        if (fault == ValueFault::none) fault = value_of(memory, list.last, values, last);
        if (fault != ValueFault::none) return fault;
    }
    if (kind != PieceKind::list && list.first_part < list.end_part && first <= last &&
        static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) < short_list_items) {
        const std::size_t item = most_item_bytes(memory, list);
        const std::size_t need = static_cast<std::size_t>(static_cast<std::uint64_t>(last - first) + 1) *
                                 (item + list.separator.size());
        if (item != 0 && need <= short_list_bytes)
            return write_short_list(room, out, memory, list, values, first, last, need);
    }
    std::string& appending = appendable(room, out);
    const ValueFault fault = kind == PieceKind::list ? append_iter_list(appending, list, values.count)
                                                     : append_items(appending, memory, list, values, first, last);
    room = appended(out);
    return fault;
}

// Writes what a choice with values or a list writes, the first time the copy being written
// reaches it, and notes where it stands.
template <typename Record>
ValueFault write_first_time(CopyRoom& room, std::string& out, FamilyMemory& memory, PieceKind kind, Record& token,
                            const ExpressionValues& values) {
    const auto at = static_cast<std::size_t>(room.at - room.base);
    ValueFault fault = write_output(room, out, memory, kind, token, values);
    token.written = written_at(memory.copy, at, static_cast<std::size_t>(room.at - room.base) - at);
    return fault;
}

// Writes what a list or iter's number token writes behind its piece's text, through out's
// appends, where a list is not a copy of what this copy wrote.
ValueFault write_token(CopyRoom& room, std::string& out, std::string_view block, std::size_t token_at,
                       FamilyMemory& memory, Piece piece, const ExpressionValues& values) {
    switch (piece.kind) {
    case PieceKind::number: {
        // iter's number token computes in 32 bits; a count beyond them is for "@=i@".
        if (values.count < INT32_MIN || values.count > INT32_MAX) return ValueFault::overflow;
        std::size_t size = memory.numbers[piece.index];
        append_number(appendable(room, out), block.substr(token_at + 1, size - 2),
                      static_cast<std::int32_t>(values.count));
        room = appended(out);
        return ValueFault::none;
    }
    default: return write_first_time(room, out, memory, piece.kind, memory.lists[piece.index], values);
    }
}

// Copies what this copy wrote for a value, choice or list token before, when it did: a copy
// often writes the same token on many lines, a token's record is one for all of them, and
// copying what is written costs less than working it out again ("short conditions" row, N =
// 2000: 163 -> 76 million instructions; "dense conditions": 27.4 -> 15.9 million; a 200 KB
// "family line": 19.5 -> 15.3 million).
inline bool copy_written(CopyRoom& room, std::string& out, const Written& written, std::uint64_t copy) {
    // What this copy wrote is followed by room for a short copy, which may be read without a
    // check ("short conditions" row, N = 2000: 55.4 -> 54.2 million instructions).
    if (written.copy == copy) {
        copy_short(room.at, room.base + written.at);
        room.at += written.size;
        return true;
    }
    if (written.copy != (copy | long_output)) return false;
    if (written.size <= 2 * short_copy) {
        // The loop leaves room for two short copies behind a piece's text, and what this copy
        // wrote is followed by as many bytes of out: two copies without a check where a call of
        // memcpy was ("short conditions" row, N = 2000: 27.19 -> 26.73 million instructions,
        // for the lists of 17 bytes and more; "dense conditions" at N = 100, whose lists are
        // longer: 2.897 -> 2.908 million).
        copy_short_twice(room.at, room.base + written.at);
    } else {
        if (room_left(room) < written.size + short_copy)
            room = make_room(out, static_cast<std::size_t>(room.at - room.base), written.size);
        std::memcpy(room.at, room.base + written.at, written.size);
    }
    room.at += written.size;
    return true;
}

// Writes a value token the first time the copy being written reaches it. Values and choices
// have short functions of their own: a call of one for a list's work as well took about 40
// instructions more ("distinct family line" family row: 1,641 -> 1,622 million instructions).
ValueFault write_value_token(CopyRoom& room, std::string& out, FamilyMemory& memory, const ExpressionMemo* memos,
                             Value& token, const ExpressionValues& values, std::uint64_t copy) {
    const Decided decided = memo_value(memory, memos, token.expression, values, copy);
    if (decided.fault != ValueFault::none) return decided.fault;
    if (room_left(room) < most_value_bytes + short_copy)
        room = make_room(out, static_cast<std::size_t>(room.at - room.base), most_value_bytes);
    const auto at = static_cast<std::size_t>(room.at - room.base);
    room.at = write_value(room.at, decided.value);
    token.written = written_at(copy, at, static_cast<std::size_t>(room.at - room.base) - at);
    return ValueFault::none;
}

// Writes a choice the first time the copy being written reaches it, as write_value_token does
// a value; one with values through write_token.
ValueFault write_choice_token(CopyRoom& room, std::string& out, FamilyMemory& memory, const ExpressionMemo* memos,
                              Choice& choice, const ExpressionValues& values, std::uint64_t copy) {
    if (choice.then_parts != choice.end_parts)
        return write_first_time(room, out, memory, PieceKind::choice, choice, values);
    const Decided decided = memo_value(memory, memos, choice.condition, values, copy);
    if (decided.fault != ValueFault::none) return decided.fault;
    const auto at = static_cast<std::size_t>(room.at - room.base);
    std::string_view text = decided.value != 0 ? choice.then : choice.otherwise;
    write_bytes(room, out, text.data(), text.size());
    choice.written = written_at(copy, at, text.size());
    return ValueFault::none;
}

// The line ends of the copy and of the block passed so far, for the line shifts.
struct LineCount {
    std::uint64_t block = 0;  // the block's line ends ahead of the piece being written
    std::uint64_t copy = 0;
    std::int64_t shifted = 0;  // the block's line ends passed less the copy's written, at the last shift
};

// Notes a line shift where the copy's line ends and the block's part ways: a piece wrote
// `written` for the block's bytes `passed`, and the next piece begins at position, after a jump
// when jump is given; the copy is copy_at bytes long.
void count_lines(LineCount& lines, std::string_view written, std::string_view passed, const Jump* jump,
                 std::size_t copy_at, std::size_t position, std::vector<LineShift>& shifts) {
    lines.copy += static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\n'));
    lines.block = jump ? jump->lines
                       : lines.block + static_cast<std::uint64_t>(std::count(passed.begin(), passed.end(), '\n'));
    const auto difference = static_cast<std::int64_t>(lines.block - lines.copy);
    if (difference == lines.shifted) return;
    lines.shifted = difference;
    shifts.push_back({copy_at, position});
}

// Notes a line shift after a piece that began at written in the copy, which starts at start in
// out, and passed the block's bytes passed; the next piece begins at position, after a jump when
// jump is given.
void count_piece_lines(LineCount& lines, CopyRoom room, std::size_t written, std::size_t start, std::string_view passed,
                       const Jump* jump, std::size_t position, std::vector<LineShift>& shifts) {
    const auto copy_at = static_cast<std::size_t>(room.at - room.base);
    count_lines(lines, {room.base + written, copy_at - written}, passed, jump, copy_at - start, position, shifts);
}

// The failure of a piece that met fault while a copy was written, at its token at at.
Failure piece_value_failure(ValueFault fault, Piece piece, std::string_view token, std::size_t at) {
    // A region line's token is the line without its line end.
    if (piece.kind == PieceKind::region_if) {
        if (token.ends_with('\n')) token.remove_suffix(1);
        if (token.ends_with('\r')) token.remove_suffix(1);
    }
    std::string_view reason = piece.kind == PieceKind::number ? "the count does not fit in 32 bits; @=i@ writes it" : "";
    return value_failure(fault, token.substr(1, token.size() - 2), reason, at);
}

// The failure of a piece whose token at token_at met fault; the copy's bytes are taken back.
Failure piece_failure(std::string& out, std::size_t start, ValueFault fault, Piece piece, std::string_view block,
                      std::size_t token_at, const FamilyMemory& memory) {
    out.resize(start);
    return piece_value_failure(fault, piece, block.substr(token_at, token_size(memory, piece)), token_at);
}

// Where byte stands in block.
inline std::size_t at_in(std::string_view block, const char* byte) {
    return static_cast<std::size_t>(byte - block.data());
}

// Joins each piece of text alone to the piece after it, in place, where their texts fit one
// piece, and sets where each jump lands in its piece's text. The line's end behind a line
// condition is a piece of text alone, so that the condition's jump lands behind it; joined, that
// jump lands inside the next piece's text, and a copy takes a piece less for each such line.
// A block without jumps has no such pieces. "short conditions" row, N = 2000: 36.7 -> 32.0
// million instructions; "dense conditions" at N = 100: 3.13 -> 3.04 million.
void join_text_pieces(FamilyMemory& memory) {
    std::vector<Piece>& pieces = memory.pieces;
    std::vector<Jump>& jumps = memory.jumps;
    memory.laid_out = true;
    if (jumps.empty()) return;
    // The jumps in the order of the pieces they aim at, sorted by counting, in time linear in the
    // pieces and jumps, where a sort grew faster than the block (a block of 100,000 line
    // conditions written for six counts, a window at a time: 1,020.5 -> 981.0 million
    // instructions). A block's jumps are made out of that order where regions nest.
    std::vector<std::uint32_t> aimed(jumps.size());
    {
        // first[k + 1]: the jumps aimed before piece k, which is the pieces' count at the block's end at most
        std::vector<std::uint32_t> first(pieces.size() + 3, 0);
        for (const Jump& jump : jumps) ++first[jump.to + 2];
        for (std::size_t k = 2; k < first.size(); ++k) first[k] += first[k - 1];
        for (std::size_t j = 0; j < jumps.size(); ++j) aimed[first[jumps[j].to + 1]++] = static_cast<std::uint32_t>(j);
    }
    std::size_t reached = 0;  // aimed[..reached]: the jumps aimed again
    std::size_t last = 0;     // aimed[last..reached]: those that land in the last piece laid
    std::size_t laid = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece piece = pieces[k];
        const bool joins = laid > 0 && pieces[laid - 1].kind == PieceKind::text &&
                           pieces[laid - 1].text + std::uint64_t{piece.text} <= most_piece_text;
        if (joins) {
            for (std::size_t j = last; j < reached; ++j) jumps[aimed[j]].rest += piece.text;
            pieces[laid - 1] = {pieces[laid - 1].text + piece.text, piece.index, piece.kind};
        } else {
            last = reached;
            pieces[laid++] = piece;
        }
        for (; reached < aimed.size() && jumps[aimed[reached]].to == k; ++reached) {
            jumps[aimed[reached]].to = laid - 1;
            jumps[aimed[reached]].rest = piece.text;
        }
    }
    for (; reached < aimed.size(); ++reached) {
        jumps[aimed[reached]].to = laid;
        jumps[aimed[reached]].rest = 0;
    }
    pieces.resize(laid);
}

// Gives each text longer than a short copy a piece of its own, of kind long_text with the text's
// size in its index, ahead of its piece, which keeps no text: the loop then copies any other
// piece's text a short copy long without a test of its size, and only a jump's rest may be longer
// ("short conditions" row, N = 2000: 21.47 -> 20.51 million instructions, 22.93 -> 21.39 with
// Clang; "dense conditions" at N = 100: 2.630 -> 2.581 million; where long texts are many, their
// pieces cost: a 200 KB "family line" 9.00 -> 9.03 million, "distinct family line" 796.3 ->
// 798.1 million). A jump that lands in such a text lands on the piece
// behind it, with the rest of the text to write first. Pieces are added in place, from the back.
void split_long_texts(FamilyMemory& memory) {
    std::vector<Piece>& pieces = memory.pieces;
    const std::size_t count = pieces.size();
    std::size_t added = 0;
    for (const Piece& piece : pieces) added += piece.text > short_copy;
    if (added == 0) return;
    // before[k]: the pieces added ahead of piece k; before[count], all of them.
    std::vector<std::size_t> before(count + 1);
    added = 0;
    for (std::size_t k = 0; k < count; ++k) {
        before[k] = added;
        added += pieces[k].text > short_copy;
    }
    before[count] = added;
    for (Jump& jump : memory.jumps) {
        const bool lands_in_long_text = jump.to < count && pieces[jump.to].text > short_copy;
        jump.to += before[jump.to] + lands_in_long_text;
    }
    pieces.resize(count + added);
    for (std::size_t k = count; k-- > 0;) {
        const Piece piece = pieces[k];
        if (piece.text <= short_copy) {
            pieces[k + before[k]] = piece;
            continue;
        }
        pieces[k + before[k]] = {0, piece.text, PieceKind::long_text};
        pieces[k + before[k] + 1] = {0, piece.index, piece.kind};
    }
}

// Ends the laid out pieces with an end piece, on which a jump to the block's end lands too: the
// copy writer's loop then tests for its end in the kind's switch, once a copy, not for each piece
// ("short conditions" row, N = 2000: 27.00 -> 24.80 million instructions, 38.94 -> 35.35 with
// Clang; "dense conditions" at N = 100: 2.918 -> 2.800 million).
void add_end_piece(FamilyMemory& memory) {
    memory.pieces.push_back({0, 0, PieceKind::end});
}

// Puts in each jump its condition's memo, in place of the memo's index, for a line condition
// reads its memo through its jump alone ("short conditions" row, N = 2000: 22.29 -> 21.47
// million instructions, 30.96 -> 22.93 with Clang; "dense conditions" at N = 100: 2.639 -> 2.630
// million). A pointer of its own made a jump 48 bytes, and a 5 MB block of regions written for
// two counts 51.4 -> 59.3 MB at its peak; in the index's room it stays 51.2 MB.
void point_jumps_at_memos(FamilyMemory& memory) {
    // Region lines without a condition hold none.
    for (Jump& jump : memory.jumps) {
        const std::uint32_t condition = jump.condition;
        jump.memo = condition < memory.memos.size() ? memory.memos.data() + condition : nullptr;
    }
}

// Puts in each piece whose token jumps the bytes from it to the piece its jump goes to, where
// they fit its reach, so that the loop finds the next piece from the piece alone: the jump's
// record, read through the piece's index, put two loads more on the way to every piece behind a
// failed condition, which all wait for the next piece's place ("short conditions" row at N =
// 200,000: 131.9 -> 123.1 ms, the least of ten runs, mean over four placements of the loop's
// code 16 bytes apart).
void note_reaches(FamilyMemory& memory) {
    // Blocks without conditions or region lines, such as the windows of a long line of tokens,
    // skip the pass (a 200 KB "family line": 9.24 -> 8.97 million instructions).
    if (memory.jumps.empty()) return;
    for (std::size_t k = 0; k < memory.pieces.size(); ++k) {
        Piece& piece = memory.pieces[k];
        if (piece.kind != PieceKind::line_condition && piece.kind != PieceKind::region_if &&
            piece.kind != PieceKind::region_else)
            continue;
        const std::size_t reach = (memory.jumps[piece.index].to - k) * sizeof(Piece);
        if (reach >= piece_reach_limit) continue;
        piece.reach[0] = static_cast<std::uint8_t>(reach);
        piece.reach[1] = static_cast<std::uint8_t>(reach >> 8);
        piece.reach[2] = static_cast<std::uint8_t>(reach >> 16);
    }
}

// The bytes from piece to the piece its jump goes to; 0 where they are read from the jump. On a
// little-endian machine one load of the kind and the reach behind it.
inline std::size_t reach_of(const Piece& piece) {
    static_assert(offsetof(Piece, reach) == offsetof(Piece, kind) + 1 && sizeof(PieceKind) == 1);
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t kind_and_reach = 0;
        std::memcpy(&kind_and_reach, &piece.kind, 4);
        return kind_and_reach >> 8;
    }
    return piece.reach[0] | std::size_t{piece.reach[1]} << 8 | std::size_t{piece.reach[2]} << 16;
}

// The most routes a block keeps, and the most it lays out before it lays out one in
// copies_for_a_route copies at most: a block whose copies go many ways, such as one with a
// condition "i==k" for each k, writes most of those copies through the pieces, each route laid
// out costing about one copy's walk through them.
constexpr std::size_t most_routes = 4;
constexpr std::size_t most_routes_laid = 16;
constexpr std::uint64_t copies_for_a_route = 64;

// The copies whose way no copy before went that a block takes before it may stop looking for
// routes.
constexpr std::uint64_t most_routes_missed = 64;

// Notes, for the routes of the block's copies, each jump's condition, one for each memo its
// jumps read; the conditions of line conditions outside regions, which every copy reaches, once
// each; and the stops of its regions, in order, each with the stop a copy comes to next where
// it fails.
void note_conditions(FamilyMemory& memory) {
    memory.routes_laid = 0;
    memory.routes_since = memory.copy;
    memory.routes_missed = 0;
    memory.routes_taken = 0;
    memory.top_conditions.clear();
    memory.stops.clear();
    memory.jump_conditions.assign(memory.jumps.size(), 0);
    if (memory.jumps.empty()) return;
    // One pass gives each condition's memo its bit, the first time a jump reads it, and notes
    // the stops with the piece their jump goes to, and stop_at[k], the count of the stops ahead
    // of piece k, which is the index of the first at piece k or behind it; then each stop's
    // piece becomes that index. An "@ELSE@" or "@ENDIF@" line's jump reads no memo.
    std::uint32_t conditions = 0;
    std::vector<std::uint32_t> condition_of(memory.memos.size(), UINT32_MAX);
    std::vector<bool> on_top;
    const std::vector<Piece>& pieces = memory.pieces;
    std::vector<std::uint32_t> stop_at(pieces.size() + 1);
    std::size_t depth = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const PieceKind kind = pieces[k].kind;
        stop_at[k] = static_cast<std::uint32_t>(memory.stops.size());
        if (kind == PieceKind::region_end) --depth;
        if (kind != PieceKind::line_condition && kind != PieceKind::region_if && kind != PieceKind::region_else)
            continue;
        const Jump& jump = memory.jumps[pieces[k].index];
        RouteStop stop{no_condition, 0, static_cast<std::uint32_t>(jump.to)};
        if (kind != PieceKind::region_else) {
            stop.memo = static_cast<std::uint32_t>(jump.memo - memory.memos.data());
            if (condition_of[stop.memo] == UINT32_MAX) {
                condition_of[stop.memo] = conditions++;
                on_top.push_back(false);
            }
            stop.condition = condition_of[stop.memo];
            memory.jump_conditions[pieces[k].index] = stop.condition;
        }
        if (kind == PieceKind::region_if) ++depth;
        if (kind != PieceKind::line_condition || depth > 0) {
            memory.stops.push_back(stop);
        } else if (!on_top[stop.condition]) {
            on_top[stop.condition] = true;
            memory.top_conditions.push_back(stop);
        }
    }
    stop_at[pieces.size()] = static_cast<std::uint32_t>(memory.stops.size());
    for (RouteStop& stop : memory.stops) stop.next = stop_at[stop.next];
    memory.outcomes.assign((conditions + 63) / 64, 0);
    memory.routes.reserve(most_routes);
}

// The largest block whose bytes are held for its copies: a larger one would be held twice for
// little gain (a 5 MB "family line" written for three counts peaks at 24.6 MB with its bytes
// held, at 19.5 MB without).
constexpr std::size_t most_laid_bytes = std::size_t{1} << 16;

// Lays the block's pieces out for the copies: joins pieces of text alone to the next piece, and
// for a block parsed whole (written for three counts or more, say) of up to most_laid_bytes holds
// the block's bytes with a short copy's bytes behind them, from which any piece's text may be
// read a short copy long. The copies then test no more where a text lies ("short conditions"
// row, N = 2000: 28.92 -> 27.76 million instructions; "dense conditions" at N = 100: 2.953 ->
// 2.933 million). A block written in windows, once or twice, is not copied, for that costs more
// than it saves (a 200 KB "family line": 9.44 million instructions without the copy, 9.57 with
// it). A loop of its own for the pieces near the block's end took "short conditions" to 27.46
// million but cost small blocks about 260 instructions a copy, for its second call.
void lay_out_pieces(std::string_view block, FamilyMemory& memory) {
    join_text_pieces(memory);
    split_long_texts(memory);
    add_end_piece(memory);
    point_jumps_at_memos(memory);
    note_reaches(memory);
    memory.laid_bytes.clear();
    memory.top_conditions.clear();
    memory.stops.clear();
    memory.routes.clear();
    if (memory.windowed || block.size() > most_laid_bytes) return;
    // In room made for the bytes and the short copy at once: an append past the block's room
    // would hold the block twice while it moved.
    memory.laid_bytes.resize(block.size() + short_copy);
    if (!block.empty()) std::memcpy(memory.laid_bytes.data(), block.data(), block.size());
    note_conditions(memory);
}

// Adds a piece of kind and index behind text bytes of text to route: a text of up to two short
// copies as a piece of text alone and a piece, each copied short, where a call copied it (a
// condition's text joined to the next piece's is often just past a short copy: "dense
// conditions" row at N = 100, 2.70 -> 2.60 million instructions); a longer text a long text
// piece of its own, as split_long_texts lays out the block's.
void add_route_piece(Route& route, std::size_t text, PieceKind kind, std::uint32_t index) {
    if (text > 2 * short_copy) {
        route.pieces.push_back({0, static_cast<std::uint32_t>(text), PieceKind::long_text});
        text = 0;
    } else if (text > short_copy) {
        route.pieces.push_back({static_cast<std::uint32_t>(short_copy), 0, PieceKind::text});
        text -= short_copy;
    }
    route.pieces.push_back({static_cast<std::uint32_t>(text), index, kind});
}

// Lays out the route of a copy whose conditions have route.outcomes, from the laid out pieces of
// block: a condition that holds and a region line's token leave their text to the next piece,
// one that fails goes where its jump goes, as the copy writer's loop does. The route's bytes are
// runs of the block's, each appended whole where a condition's token or a jump ends it.
void lay_out_route(std::string_view block, const FamilyMemory& memory, Route& route) {
    route.pieces.clear();
    route.bytes.clear();
    std::size_t k = 0;
    std::size_t at = 0;                             // where piece k's text begins in the block
    std::size_t text = memory.pieces.front().text;  // piece k's text from at
    std::size_t pending = 0;                        // the route's text bytes ahead of its next piece
    std::size_t run = 0;                            // where the block's bytes not yet appended begin
    for (;;) {
        const Piece piece = memory.pieces[k];
        pending += text;
        at += text;
        const Jump* jump = nullptr;
        switch (piece.kind) {
        case PieceKind::text: break;
        case PieceKind::long_text:
            pending += piece.index;
            at += piece.index;
            break;
        case PieceKind::line_condition:
        case PieceKind::region_if:
        case PieceKind::region_end: {
            route.bytes.append(block.substr(run, at - run));
            at += memory.jumps[piece.index].token;
            run = at;
            const std::uint32_t condition = memory.jump_conditions[piece.index];
            if (piece.kind != PieceKind::region_end && (route.outcomes[condition / 64] >> (condition % 64) & 1) == 0)
                jump = &memory.jumps[piece.index];
            break;
        }
        case PieceKind::region_else: jump = &memory.jumps[piece.index]; break;
        case PieceKind::end:
            add_route_piece(route, pending, PieceKind::end, 0);
            route.bytes.append(block.substr(run, at - run));
            route.bytes.append(short_copy, '\0');
            return;
        default:
            at += token_size(memory, piece);
            add_route_piece(route, pending, piece.kind, piece.index);
            pending = 0;
        }
        if (jump) {
            route.bytes.append(block.substr(run, at - run));
            k = jump->to;
            text = jump->rest;
            at = jump->at;
            run = at;
        } else {
            text = memory.pieces[++k].text;
        }
    }
}

// Notes in outcomes whether the condition of stop holds for the copy being written, in holds;
// false where it meets a fault.
inline bool note_outcome(FamilyMemory& memory, const ExpressionMemo* memos, const RouteStop& stop,
                         const ExpressionValues& values, std::uint64_t* outcomes, bool& holds) {
    std::int64_t value = memos[stop.memo].value;
    if (memos[stop.memo].copy < memory.copy) {
        const Decided decided = decide(memory, stop.memo, values);
        if (decided.fault != ValueFault::none) return false;
        value = decided.value;
    }
    holds = value != 0;
    outcomes[stop.condition / 64] |= std::uint64_t{holds} << (stop.condition % 64);
    return true;
}

// The route of the copy being written, laid out when a copy before went the same way; none
// where a condition meets a fault, which the copy then meets in text order or passes by, where
// no copy before went its way, or where the block has laid out its most routes for now. A copy on its route writes no
// condition's piece and finds no jump: the copies of a block's lines that hold, without the
// pieces of those that fail ("short conditions" row at N = 20,000, 11 runs in turn: 19.6 -> 15.5
// ms; at N = 2,000 19.07 -> 13.18 million instructions; "dense conditions" at N = 100, whose
// conditions are few among its pieces, 2.51 -> 2.56 million, the routes' laying out).
const Route* route_of_copy(std::string_view block, FamilyMemory& memory, const ExpressionValues& values) {
    // A block whose copies seldom go a way twice, such as one with conditions "i%k==0" for
    // several k, stops looking: each look cost its copies about an eighth more instructions.
    if (memory.routes_missed > most_routes_missed && memory.routes_missed > 4 * memory.routes_taken) return nullptr;
    const ExpressionMemo* const memos = memory.memos.data();
    std::uint64_t* const outcomes = memory.outcomes.data();
    const std::size_t words = memory.outcomes.size();
    std::fill(outcomes, outcomes + words, 0);
    bool holds = false;
    const RouteStop* const top = memory.top_conditions.data();
    const std::size_t tops = memory.top_conditions.size();
    for (std::size_t k = 0; k < tops; ++k)
        if (!note_outcome(memory, memos, top[k], values, outcomes, holds)) return nullptr;
    // Within regions only the conditions the copy reaches, as the copy writer's loop goes: one
    // it passes by may meet a fault, and a region no copy enters may hold many.
    const RouteStop* const stops = memory.stops.data();
    const std::size_t count = memory.stops.size();
    for (std::size_t k = 0; k < count;) {
        const RouteStop& stop = stops[k];
        if (stop.memo == no_condition) {
            k = stop.next;
            continue;
        }
        if (!note_outcome(memory, memos, stop, values, outcomes, holds)) return nullptr;
        k = holds ? k + 1 : stop.next;
    }
    Route* oldest = nullptr;
    Route* found = nullptr;
    for (Route& route : memory.routes) {
        if (std::equal(outcomes, outcomes + words, route.outcomes.data())) {
            found = &route;
            break;
        }
        if (!oldest || route.used < oldest->used) oldest = &route;
    }
    // A way a copy goes for the first time is noted, and its route laid out when a second copy
    // goes it: a way only one copy goes, such as the last copy's, costs no laying out.
    if (!found) {
        Route& route = memory.routes.size() < most_routes ? memory.routes.emplace_back() : *oldest;
        route.outcomes = memory.outcomes;
        route.used = memory.copy;
        route.laid = false;
        ++memory.routes_missed;
        return nullptr;
    }
    found->used = memory.copy;
    ++memory.routes_taken;
    if (found->laid) return found;
    // Past its first routes, a block lays out one route in copies_for_a_route copies at most: a
    // way that copies keep going once others have come and gone gets its route in time.
    if (memory.routes_laid >= most_routes_laid &&
        memory.copy - memory.routes_since < memory.routes_laid * copies_for_a_route)
        return nullptr;
    ++memory.routes_laid;
    lay_out_route(block, memory, *found);
    found->laid = true;
    return found;
}

// The start of a piece in the copy writer's loop: its text. A short text, with room for a short
// copy's bytes and two short copies of a token behind them: a test of where the copy ends
// against a bound, where the room for the text itself was an addition and a subtraction more
// ("short conditions" row, N = 2000: 29.95 -> 28.92 million instructions; "dense conditions" at
// N = 100: 3.020 -> 2.953 million).
#define ARGFORGE_WRITE_PIECE_TEXT                                                                              \
    piece_from = from;                                                                                       \
    written = static_cast<std::size_t>(room.at - room.base);                                                 \
    if (room.at > room.fast_end || (with_shifts && text > short_copy) || (!laid_bytes && from >= readable)) { \
        CopyRoom moved = room;                                                                               \
        write_text(moved, out, from, text, readable);                                                        \
        room = moved;                                                                                        \
    } else {                                                                                                 \
        copy_short(room.at, from);                                                                           \
    }                                                                                                        \
    room.at += text;                                                                                         \
    from += text;                                                                                            \
    token = from;

// The loop's way on from a piece whose token is written to the next piece. Where the kinds are a
// table of addresses, a token copied or a condition that holds writes the next piece's text and
// goes to its kind itself, each through a jump of its own, where all went back to one: fewer
// jumps taken for each piece, and a time that depends less on where the loop's code lies against
// 64-byte boundaries ("short conditions" row at N = 200,000, the least of ten runs with the
// loop's code placed at four offsets 16 bytes apart: 118.9 to 129.7 ms, 123.1 ms on average,
// against 124.2 to 145.2 ms, 133.0 ms on average, with one way back).
#if ARGFORGE_KIND_TABLE
#define ARGFORGE_GO_ON_TO_NEXT_PIECE                                                                          \
    {                                                                                                         \
        ++piece;                                                                                              \
        text = piece->text;                                                                                   \
        if constexpr (with_shifts)                                                                            \
            count_piece_lines(lines, room, written, start, {piece_from, from}, nullptr, at_in(block, from),  \
                              *shifts);                                                                       \
        ARGFORGE_WRITE_PIECE_TEXT                                                                             \
        ARGFORGE_KIND_TABLE_BEGIN                                                                             \
        goto* kinds[static_cast<std::size_t>(piece->kind)];                                                   \
        ARGFORGE_KIND_TABLE_END                                                                               \
    }
#else
#define ARGFORGE_GO_ON_TO_NEXT_PIECE goto next_piece;
#endif

// Writes the copy of the block's pieces for values behind out's bytes, with the line shifts when
// they are asked for; block is the block's laid out bytes where laid_bytes is set. The copy's
// bytes and room, the tables the pieces read and the copy's number are the loop's own variables:
// out's size and a vector's bounds could be changed by any store through a pointer, to the
// compiler, and be read again for each piece (the tables: "short conditions" row, N = 2000: 68.1
// -> 66.6 million instructions; "dense conditions": 15.7 -> 15.3 million). The loop's own room
// and its kinds in one switch, the slow writes out of it, and a loop without the line shifts
// where none are asked for: "short conditions" 52.5 -> 41.4 million, "dense conditions" 3.93 ->
// 3.41 million, a 200 KB "family line" 13.6 -> 12.7 million.
template <bool with_shifts, bool laid_bytes>
ARGFORGE_LOOP_ALIGNMENT Failure write_pieces(std::string_view block, const Piece* const pieces, std::string& out,
                                             FamilyMemory& memory, const ExpressionValues& values,
                                             std::vector<LineShift>* shifts) {
    const std::size_t start = out.size();
    Value* const value_records = memory.values.data();
    Choice* const choices = memory.choices.data();
    List* const lists = memory.lists.data();
    const Jump* const jumps = memory.jumps.data();
    const ExpressionMemo* const memos = memory.memos.data();
    const std::uint64_t copy = memory.copy;
    // A text that starts before this may be read a short copy long.
    const char* const readable =
        laid_bytes ? block.data() + block.size() + 1
                   : block.data() + (block.size() < short_copy ? 0 : block.size() - short_copy + 1);
    [[maybe_unused]] LineCount lines;
    // Every room made holds fast_room bytes at least.
    CopyRoom room = out.size() - start < fast_room ? make_room(out, start, fast_room) : room_behind(out, start);
    // Where the next piece begins in the block, and the piece itself: pointers, where an index
    // was one more register and an addition or two for each piece (the first: "short
    // conditions" row, N = 2000: 38.6 -> 37.8 million; "dense conditions" at N = 100: 3.27 ->
    // 3.22 million; the second: 37.8 -> 36.7 million and 3.22 -> 3.17 million).
    const char* from = block.data();
    // The text of the next piece to write: the whole of it, or where a jump lands, the rest
    // (see join_text_pieces).
    std::size_t text = pieces->text;
    const Piece* piece = pieces;
    // The piece being written: where its text begins in the block and in the copy, and where its
    // token begins; what its token met, and the jump it takes.
    [[maybe_unused]] const char* piece_from = from;
    [[maybe_unused]] std::size_t written = 0;
    const char* token = from;
    ValueFault fault = ValueFault::none;
    const Jump* jump = nullptr;
#if ARGFORGE_KIND_TABLE
    ARGFORGE_KIND_TABLE_BEGIN
    // The loop's own, not a static table, whose address GCC worked out again for each piece
    // ("short conditions" row, N = 2000: 22.77 -> 22.29 million instructions; Clang the same).
    const void* const kinds[] = {&&text_piece,      &&at_sign_piece,   &&number_piece,   &&value_piece,
                                        &&choice_piece,    &&list_piece,      &&list_piece,     &&list_piece,
                                        &&condition_piece, &&condition_piece, &&else_piece,     &&region_end_piece,
                                        &&long_text_piece, &&end_piece};
    static_assert(sizeof kinds / sizeof kinds[0] == static_cast<std::size_t>(PieceKind::end) + 1);
    ARGFORGE_KIND_TABLE_END
#endif
write_piece:
    ARGFORGE_WRITE_PIECE_TEXT
    // The fields one by one, not a copy of the whole piece, which the failure's call needs only
    // rarely ("short conditions" row, N = 2000: 41.4 -> 40.8 million instructions), and the
    // index read where a kind needs it, not with the text through a vector register (40.8 ->
    // 38.6 million; "dense conditions" at N = 100: 3.39 -> 3.27 million).
#if ARGFORGE_KIND_TABLE
    ARGFORGE_KIND_TABLE_BEGIN
    goto* kinds[static_cast<std::size_t>(piece->kind)];
    ARGFORGE_KIND_TABLE_END
#else
    switch (piece->kind) {
    case PieceKind::text: goto text_piece;
    case PieceKind::at_sign: goto at_sign_piece;
    case PieceKind::number: goto number_piece;
    case PieceKind::value: goto value_piece;
    case PieceKind::choice: goto choice_piece;
    case PieceKind::list:
    case PieceKind::item_list:
    case PieceKind::ranged_list: goto list_piece;
    case PieceKind::line_condition:
    case PieceKind::region_if: goto condition_piece;
    case PieceKind::region_else: goto else_piece;
    case PieceKind::region_end: goto region_end_piece;
    case PieceKind::long_text: goto long_text_piece;
    case PieceKind::end: goto end_piece;
    }
#endif
end_piece:
    out.resize(static_cast<std::size_t>(room.at - room.base));
    return {};
text_piece:
    goto next_piece;
at_sign_piece:
    from += 2;
    *room.at++ = '@';
    goto next_piece;
number_piece:
    from += memory.numbers[piece->index];
    goto append_token;
value_piece: {
    Value& record = value_records[piece->index];
    from += record.token;
    if (copy_written(room, out, record.written, copy)) ARGFORGE_GO_ON_TO_NEXT_PIECE
    CopyRoom moved = room;
    fault = write_value_token(moved, out, memory, memos, record, values, copy);
    room = moved;
    goto token_written;
}
choice_piece: {
    Choice& record = choices[piece->index];
    from += record.token;
    if (copy_written(room, out, record.written, copy)) ARGFORGE_GO_ON_TO_NEXT_PIECE
    CopyRoom moved = room;
    fault = write_choice_token(moved, out, memory, memos, record, values, copy);
    room = moved;
    goto token_written;
}
list_piece: {
    const List& record = lists[piece->index];
    from += record.token;
    if (copy_written(room, out, record.written, copy)) ARGFORGE_GO_ON_TO_NEXT_PIECE
    goto append_token;
}
condition_piece: {
    const Jump& condition = jumps[piece->index];
    from += condition.token;
    const ExpressionMemo& memo = *condition.memo;
    const Decided decided =
        memo.copy < copy ? decide(memory, static_cast<std::uint32_t>(&memo - memos), values)
                         : Decided{memo.value, ValueFault::none};
    fault = decided.fault;
    if (fault != ValueFault::none) goto failed;
    if (decided.value != 0) ARGFORGE_GO_ON_TO_NEXT_PIECE
    jump = &condition;
    goto jump_taken;
}
else_piece:
    jump = &jumps[piece->index];
    goto jump_taken;
region_end_piece:
    from += jumps[piece->index].token;
    goto next_piece;
long_text_piece: {
    CopyRoom moved = room;
    write_text(moved, out, from, piece->index, readable);
    room = moved;
    room.at += piece->index;
    from += piece->index;
    goto next_piece;
}
append_token: {
    // Through a copy of the loop's room, which stays in the loop's own variables.
    CopyRoom moved = room;
    fault = write_token(moved, out, block, at_in(block, token), memory, *piece, values);
    room = moved;
}
token_written:
    if (fault == ValueFault::none) goto next_piece;
failed:
    return piece_failure(out, start, fault, *piece, block, at_in(block, token), memory);
next_piece:
    ++piece;
    text = piece->text;
    if constexpr (with_shifts)
        count_piece_lines(lines, room, written, start, {piece_from, from}, nullptr, at_in(block, from), *shifts);
    goto write_piece;
jump_taken: {
    const char* const token_end = from;
    // A jump that fits a piece's reach, as most do, lands without a wait for its record.
    if (const std::size_t reach = reach_of(*piece); reach != 0)
        piece = reinterpret_cast<const Piece*>(reinterpret_cast<const char*>(piece) + reach);
    else
        piece = pieces + jump->to;
    text = jump->rest;
    from = block.data() + jump->at;
    if constexpr (with_shifts) {
        // The loop's own test of a text's size writes a long rest, so that its line ends are
        // counted with the piece it lands on.
        count_piece_lines(lines, room, written, start, {piece_from, token_end}, jump, at_in(block, from), *shifts);
    } else if (text > short_copy) {
        CopyRoom moved = room;
        write_text(moved, out, from, text, readable);
        room = moved;
        room.at += text;
        from += text;
        text = 0;
    }
    goto write_piece;
}
}

}  // namespace

Failure value_failure(ValueFault fault, std::string_view token, std::string_view reason, std::size_t at) {
    if (fault == ValueFault::out_of_memory) return {FailureKind::out_of_memory};
    const FailureKind kind = fault == ValueFault::overflow ? FailureKind::overflow : FailureKind::division_by_zero;
    return fault_at(kind, token, reason, at);
}

Failure expand_family_pieces(std::string_view block, std::int64_t count, std::int32_t count_limit,
                             std::string& out, FamilyMemory& memory, std::vector<LineShift>* shifts) {
    const ExpressionValues values{count, count_limit, 0};
    if (!memory.laid_out) lay_out_pieces(block, memory);
    ++memory.copy;
    // The line shifts are for the line directives, a slower run in any case: their loop reads
    // the block itself.
    if (shifts) return write_pieces<true, false>(block, memory.pieces.data(), out, memory, values, shifts);
    if (memory.laid_bytes.empty())
        return write_pieces<false, false>(block, memory.pieces.data(), out, memory, values, nullptr);
    if (!memory.jumps.empty()) {
        if (const Route* route = route_of_copy(block, memory, values)) {
            const Failure failure = write_pieces<false, true>({route->bytes.data(), route->bytes.size() - short_copy},
                                                              route->pieces.data(), out, memory, values, nullptr);
            if (!failed(failure)) return failure;
            // The failure is written again through the block's pieces, which know where its
            // token stands, in a copy of a new number: what the route wrote is taken back.
            ++memory.copy;
        }
    }
    return write_pieces<false, true>({memory.laid_bytes.data(), block.size()}, memory.pieces.data(), out, memory,
                                     values, nullptr);
}

}  // namespace argforge
