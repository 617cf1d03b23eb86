// The family mode's block parse: a block taken apart once into pieces, its regions matched and
// its first fault in text order found, ready to be written for each count.
#pragma once

#include "counted_copy/token_expansion.h"
#include "family/expression.h"
#include "report/failures.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace argforge {

/// The counts a block is written for, first to last; none when last < first.
struct CountRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};

/// The marker lines of the family mode: a start marker ("@VARARGS@" or a line that begins with
/// "@VARARGS "), the end marker "@ENDARGS@", and a region line.
enum class MarkerLine : std::uint8_t { none, start, end, region };

/// The marker line that line (without its line end and a carriage return before it) would be
/// without the blanks and tabs around it, when it has some there; none otherwise.
MarkerLine marker_line_with_blanks(std::string_view line);

/// What a piece of a parsed block is.
enum class PieceKind : std::uint8_t {
    text, number, value, choice, list, item_list, ranged_list, line_condition, region_if, region_else, region_end,
};

/// A piece of a parsed block: its bytes in the block, and what it needs to be written.
struct Piece {
    PieceKind kind;
    std::size_t begin;          // in the block; the pieces cover it end to end
    std::size_t end;
    std::string_view text;      // text; a number's token; a list's item; a choice's THEN
    std::string_view other;     // a list's separator; a choice's ELSE
    std::uint32_t expression = 0;  // a value or a condition; a ranged list's first item number
    std::uint32_t last = 0;        // a ranged list's last item number
    std::size_t first_part = 0;    // an item's parts, [first_part, end_part); a choice's THEN
    std::size_t other_part = 0;    // and ELSE, [other_part, end_part), when one holds a value
    std::size_t end_part = 0;
    std::size_t jump = 0;          // the piece written next when a condition fails or an ELSE is reached
    std::size_t grown = 0;         // a list whose items do not read i: its grown list, or none
    std::uint64_t lines_before = 0;  // the block's line ends ahead of begin
};

/// A piece's grown list when it has none.
inline constexpr std::size_t no_grown_list = ~std::size_t{0};

/// A part of a list item with "%{", or of a choice's THEN or ELSE with one: text, "%%" (the
/// item number) or an expression.
struct ItemPart {
    std::string_view text;   // empty for the item number and an expression
    bool is_number = false;
    std::uint32_t expression = 0;
};

/// The items of a list from its first item number on, as many as a copy has asked for so far;
/// the list of any shorter range from the same first number is a prefix of it.
struct GrownItems {
    std::int64_t first = 0;
    std::string text;
    std::vector<std::uint8_t> sizes;   // sizes[k]: the bytes of item first + k, without its separator
    std::vector<std::size_t> marks;    // marks[m]: where item first + m * grown_mark_step begins in text
    bool one_by_one = false;           // an item was too long for its size: written item by item
};

/// The items between two marks of a grown list.
inline constexpr std::uint64_t grown_mark_step = 64;

/// What an expression node reads, and its last value while that cannot change: a node that
/// reads neither i nor j is worked out once for the block, one that reads i but not j once for
/// each copy, and one that applies an operator to j and a side that does not read j costs that
/// operator alone.
struct ExpressionMemo {
    std::uint64_t copy = 0;  // the copy the value is of: 0 none, or every_copy
    std::int64_t value = 0;
    ValueFault fault = ValueFault::none;
    bool reads_count = false;
    bool reads_item = false;
    bool item_left = false;    // j OP side, with side the node's right operand
    bool item_right = false;   // side OP j
};

/// An expression memo's copy when its value holds for every copy.
inline constexpr std::uint64_t every_copy = ~std::uint64_t{0};

/// A parsed block, held from its end marker to its last copy; views of the block.
struct FamilyMemory {
    std::vector<Piece> pieces;
    std::vector<ExpressionNode> expressions;
    std::vector<ExpressionMemo> memos;  // one for each expression node
    std::uint64_t copy = 0;             // the copy being written, counted from 1
    std::vector<ItemPart> parts;
    std::vector<GrownItems> grown;
    std::string unescaped;  // the lists' and choices' texts that hold "%@", with "@" in its place
    std::uint64_t block_lines = 0;  // the block's line ends
    bool plain = false;  // only iter's forms: written by iter's expansion
};

/// Parses block, to be written for the counts of range, into memory; the first syntax error in
/// text order, at its place in the block. A block of iter's forms alone, for counts that iter
/// knows, is left to iter's expansion, which finds the same errors on the first copy.
Failure parse_family_block(std::string_view block, CountRange range, FamilyMemory& memory);

}  // namespace argforge
