// The family mode's block parse: a block taken apart once into pieces, its regions matched and
// its first fault in text order found, ready to be written for each count.
#pragma once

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

/// Whether range holds three counts or more: copies enough that a block's records, or a filed
/// expression, repay their upkeep.
inline bool holds_three_counts(CountRange range) {
    return range.first <= range.last &&
           static_cast<std::uint64_t>(range.last) - static_cast<std::uint64_t>(range.first) >= 2;
}

/// The marker lines of the family mode: a start marker ("@VARARGS@" or a line that begins with
/// "@VARARGS "), the end marker "@ENDARGS@", and a region line.
enum class MarkerLine : std::uint8_t { none, start, end, region };

/// The marker line that line (without its line end and a carriage return before it) would be
/// without the blanks and tabs around it, when it has some there; none otherwise.
MarkerLine marker_line_with_blanks(std::string_view line);

/// What a piece of a parsed block writes after its text.
enum class PieceKind : std::uint8_t {
    text,            // nothing more: the piece has no token
    at_sign,         // "@@": one "@"
    number,          // iter's "@$...@"
    value,           // "@=EXPR@"
    choice,          // "@?EXPR:THEN|ELSE@"
    list,            // iter's list
    item_list,       // a list whose item holds "%{"
    ranged_list,     // "@[FIRST..LAST]ITEM|SEPARATOR@"
    line_condition,  // "@?EXPR@" at a line start
    region_if,       // a region line; region lines take no text ahead of them, so that a jump to
    region_else,     // one writes nothing of the branch it leaves
    region_end,
    long_text,       // laid out: a text longer than a short copy, its size in index, ahead of a piece without text
    end,             // the copy's end: the copy writer's last piece, behind the block's pieces
};

/// A piece of a parsed block: the block's bytes from where the piece begins, written as they
/// stand, then a token, whose record tells its size. Pieces follow each other through the
/// block, so that where a piece begins is the sum of the sizes before it; a jump carries where
/// its piece begins. Before its first copy the copy writer joins a piece of text alone to the
/// piece after it (see FamilyMemory::laid_out), so that a jump may land inside a piece's text.
struct Piece {
    std::uint32_t text = 0;   // the bytes written as they stand; longer text is pieces of text alone
    std::uint32_t index = 0;  // the token's record in its kind's table: values, numbers, choices,
                              // lists (of the three list kinds) or jumps (the conditions and
                              // region lines); none for text and at_sign
    PieceKind kind = PieceKind::text;
    // Laid out, a piece whose token jumps: the bytes from this piece to the piece its jump goes
    // to, least significant first, where that is under piece_reach_limit; 0 otherwise.
    std::uint8_t reach[3] = {};
};

/// The bytes a piece's reach holds less than: tiny in test builds, so that small blocks have
/// jumps beyond it.
#ifdef ARGFORGE_SMALL_BUFFERS
inline constexpr std::size_t piece_reach_limit = 4 * sizeof(Piece);
#else
inline constexpr std::size_t piece_reach_limit = std::size_t{1} << 24;
#endif

/// The most bytes of text a piece holds.
inline constexpr std::uint32_t most_piece_text = UINT32_MAX;

/// Where the copy being written holds what it wrote for a value, choice or list token: the
/// token writes the same again in that copy, for its output follows from i and N alone.
struct Written {
    std::uint64_t copy = 0;  // the copy, counted from 1, its top bit set for an output longer than 16 bytes; 0 for none
    std::size_t at = 0;      // in the copy's output
    std::size_t size = 0;
};

// A token's bytes and the records' indices of parts fit in 32 bits: a parse that would need more
// fails as out of memory (see room_for_token in block_parse.cpp). Records of 32-bit fields took
// the "distinct family line" row, 5 MB, from 96.4 to 95.4 MB (87.9 to 84.4 MB with a fixed
// threshold for mapped allocations).

/// A value token.
struct Value {
    std::uint32_t expression = 0;
    std::uint32_t token = 0;  // its bytes, "@" to "@"
    Written written;
};

/// An inline condition.
struct Choice {
    std::uint32_t token = 0;       // its bytes, "@" to "@"
    std::uint32_t condition = 0;   // the expression
    std::string_view then;         // its "%@" written as "@"
    std::string_view otherwise;
    std::uint32_t then_parts = 0;  // then's parts [then_parts, else_parts) and otherwise's
    std::uint32_t else_parts = 0;  // [else_parts, end_parts), when either has a value; none
    std::uint32_t end_parts = 0;   // when all three are equal
    Written written;
};

/// A list's bounds when it has no range.
inline constexpr std::uint32_t no_bounds = UINT32_MAX;

/// A list token: iter's, with "%{" in its item one with expressions, or with a range.
struct List {
    std::uint32_t token = 0;               // its bytes, "@" to "@"
    std::uint32_t first = no_bounds;       // a ranged list's bounds: expressions
    std::uint32_t last = no_bounds;
    std::uint32_t first_part = 0;  // the item's parts, [first_part, end_part), but for iter's list
    std::uint32_t end_part = 0;
    std::uint32_t grown = 0;       // the grown list of a list whose items do not read i in a block
                                   // written for three counts or more, or no_grown_list
    std::string_view item;         // its "%@" written as "@"
    std::string_view separator;
    Written written;
};

/// A list's grown list when it has none.
inline constexpr std::uint32_t no_grown_list = UINT32_MAX;

struct ExpressionMemo;

/// A line condition or a region line, and where it goes when its condition fails, or an
/// "@ELSE@" when it is reached.
struct Jump {
    std::uint32_t token = 0;  // its bytes: a condition's "@" to "@", a region line with its line end
    std::uint32_t rest = 0;   // laid out: the bytes of the piece to's text from at on
    // line_condition, region_if: the expression; once laid out, its memo, which the copy writer
    // reads without working out where it lies, in the room of the index (a jump of 40 bytes)
    union {
        std::uint32_t condition = 0;
        const ExpressionMemo* memo;
    };
    std::size_t to = 0;       // the piece written next, or the pieces' count at the block's end
    std::size_t at = 0;       // where that piece begins in the block; laid out, where in its text
    std::uint64_t lines = 0;  // the block's line ends ahead of at
};

/// What a part of a list item, or of a choice's THEN or ELSE, writes.
enum class PartKind : std::uint8_t { text, number, value };

/// A part of a list item with "%{", or of a choice's THEN or ELSE with one: text, "%%" (the
/// item number) or "%{EXPR}".
struct ItemPart {
    PartKind kind = PartKind::text;
    std::uint32_t expression = 0;  // a value's
    std::string_view text;         // a text's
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

/// A region line of a block, and the region line a copy goes on behind when the line sends it
/// on: an "@IF" line's "@ELSE@" or "@ENDIF@", an "@ELSE@" line's "@ENDIF@"; an "@ENDIF@" line's
/// own. A block that has them is under 4 GB (see prepare_family_block).
struct RegionLine {
    std::uint32_t at = 0;     // where the line begins in the block
    std::uint32_t end = 0;    // behind its line end
    std::uint32_t match = 0;  // the region line's index
    PieceKind kind = PieceKind::region_if;
};

/// An expression of the block's tokens, and its last value while that cannot change: one that
/// reads neither i nor j is worked out once for the block, one that reads i but not j once for
/// each copy, and one that applies an operator to j and a side that does not read j costs that
/// operator alone, the side's memo following its own. The tokens' records name an expression by
/// its memo.
struct ExpressionMemo {
    std::uint64_t copy = 0;  // the copy the value is of: 0 none, or every_copy
    std::int64_t value = 0;
    std::uint32_t node = 0;  // the expression's top node
    bool reads_item = false;
    bool item_left = false;    // j OP side, with side the node's right operand
    bool item_right = false;   // side OP j
};

/// The pieces a copy goes through where the block's conditions have given outcomes: their texts
/// and tokens one behind the other, without the conditions and what a failed one passes over.
struct Route {
    std::vector<std::uint64_t> outcomes;  // bit k set where the block's condition k holds
    std::vector<Piece> pieces;            // ending with an end piece
    std::string bytes;                    // the pieces' texts and tokens, and a short copy's bytes behind them
    std::uint64_t used = 0;               // the copy that last went this way
    bool laid = false;                    // pieces and bytes laid out: a second copy went this way
};

/// A condition, "@IF" line or "@ELSE@" line of a laid out block: what a copy's way through its
/// pieces turns on.
struct RouteStop {
    std::uint32_t memo = 0;       // the condition's memo; no_condition for an "@ELSE@" line
    std::uint32_t condition = 0;  // the condition's bit in a route's outcomes
    std::uint32_t next = 0;       // the stop a copy comes to next where the condition fails, or behind the "@ELSE@"
};

/// A route stop's memo where it has no condition.
inline constexpr std::uint32_t no_condition = UINT32_MAX;

/// An expression memo's copy when its value holds for every copy.
inline constexpr std::uint64_t every_copy = ~std::uint64_t{0};

/// A parsed block, held from its end marker to its last copy; views of the block.
struct FamilyMemory {
    std::vector<Piece> pieces;
    std::vector<Value> values;
    std::vector<std::uint32_t> numbers;  // a number token's bytes, "@" to "@"
    std::vector<Choice> choices;
    std::vector<List> lists;
    std::vector<Jump> jumps;
    std::vector<ExpressionNode> expressions;
    std::vector<ExpressionMemo> memos;  // one for each expression of the tokens, and for a side of j
    std::uint64_t copy = 0;             // the copy being written, counted from 1
    std::vector<ItemPart> parts;
    std::vector<GrownItems> grown;
    std::string unescaped;  // the lists' and choices' texts that hold "%@", with "@" in its place
    bool plain = false;  // only iter's forms: written by iter's expansion
    bool laid_out = false;  // the pieces of text alone joined by the copy writer, and rest set
    std::string laid_bytes;  // laid out: the block's bytes and a short copy's bytes behind them, or none
    // Laid out with its bytes: the conditions of its line conditions outside regions, once each;
    // the stops of its regions; each jump's condition, one for each memo that a line condition
    // or an "@IF" line reads; the routes copies took, how many were laid out, and the copy before
    // the first; the copies whose way none before went, and those whose way one had; the
    // outcomes of the copy being written, a bit for each condition (see copy_writer.cpp).
    std::vector<RouteStop> top_conditions;
    std::vector<RouteStop> stops;
    std::vector<std::uint32_t> jump_conditions;
    std::vector<Route> routes;
    std::uint64_t routes_laid = 0;
    std::uint64_t routes_since = 0;
    std::uint64_t routes_missed = 0;
    std::uint64_t routes_taken = 0;
    std::vector<std::uint64_t> outcomes;
    // A block written for one or two counts, or for more where its whole parse would hold
    // too many records, is parsed a window at a time as its copies are written, and its
    // records are those of one window (see family_expansion.h); read only where plain is not
    // set.
    bool windowed = false;
    CountRange range;     // the counts a windowed block is written for
    std::string held;     // a windowed block's copy for the second of two counts, written with its first
    bool held_ready = false;
    std::vector<RegionLine> regions;  // a windowed block's region lines, in order
};

/// The bytes of piece's token, from its record.
std::size_t token_size(const FamilyMemory& memory, const Piece& piece);

/// Whether block holds a region line, or a marker line with blanks around it.
bool holds_region_lines(std::string_view block);

/// Sets regions to the region lines of block, which is under 4 GB, each matched; false, regions
/// then unfit, where a region line is unmatched or a marker line has blanks around it, faults
/// that the whole parse reports. No region line's condition is parsed.
bool map_region_lines(std::string_view block, std::vector<RegionLine>& regions);

/// The text of block's region line line, without its line end.
std::string_view region_line_text(std::string_view block, const RegionLine& line);

/// Parses the condition of the "@IF" line line, without its line end, which begins at at in its
/// block, into pool, emptied first; its fault as the whole parse reports it, named by the line
/// between its "@".
Failure parse_region_condition(std::string_view line, std::size_t at, std::vector<ExpressionNode>& pool,
                               std::uint32_t& root);

/// Parses into memory, in place of its records, the window of block, which holds no region line
/// from from on, that begins at start, from or where a window before ended: its pieces up to the
/// first token ahead of which they reach size bytes or more past start with no line condition
/// pending, or to the block's end, where end is set. The records' places are the window's: the
/// window is written from block.substr(start, end - start). Returns the window's first fault in
/// text order, as the whole parse reports it where a region line ends at from, or from is 0.
/// Expressions written again are one record where memory.range holds three counts or more.
Failure parse_family_window(std::string_view block, std::size_t from, std::size_t start, std::size_t size,
                            FamilyMemory& memory, std::size_t& end);

/// Finds the fault that parse_family_block reports for block, parsing a window of about size
/// bytes at a time into memory, in place of its records, where the whole parse holds records
/// for all of block: beyond a window's records, it keeps a few bytes for each open region.
Failure find_block_fault_in_windows(std::string_view block, std::size_t size, FamilyMemory& memory);

/// Parses block, to be written for the counts of range, into memory; the first syntax error in
/// text order, at its place in the block. A block of iter's forms alone, for counts that iter
/// knows, is left to iter's expansion, which finds the same errors on the first copy.
Failure parse_family_block(std::string_view block, CountRange range, FamilyMemory& memory);

/// Parses block as parse_family_block does while its records take at most most_per_byte bytes
/// for each byte of block parsed, looked at every check_every bytes (npos: never); past that
/// sets gave_up and returns no fault, memory's records then unfit to write.
Failure parse_family_block_within(std::string_view block, CountRange range, std::size_t check_every,
                                  std::size_t most_per_byte, FamilyMemory& memory, bool& gave_up);

}  // namespace argforge
