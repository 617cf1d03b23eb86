// The modes: the word a user types for each, how its blocks are marked, and which words its
// messages use. The command line, the driver and the reports all read this one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace argforge {

/// The modes; each has its own row in the mode table, in this order.
enum class Mode : std::uint8_t { counted_copy, parameter_lists, family };

/// The two sets of message words: whole sentences ("Could not open file ...") for iter and
/// family, lines that begin "Error, " for parlex.
enum class MessageColumn : std::uint8_t { sentences, error_lines };

/// How a mode's blocks are marked and what stands around a copy.
struct BlockDescription {
    std::string_view line_prefix;   // what every start marker line begins with
    std::string_view start_marker;
    std::string_view end_marker;
    bool markers_are_prefixes;      // a marker line begins with its marker; otherwise it is exactly the marker
    std::string_view ranged_start;  // a line that begins with it is a start marker with a range of counts
    bool nested_start_fails;        // a start marker inside a block is an error
    bool blanks_around_markers_fail;  // so is a marker line with blanks or tabs around it, anywhere
    bool parsed_before_copies;      // the block is parsed once, before any copy
    bool comment_lines;             // each copy comes after a "//N=" line with its count
    bool copies_by_lines;           // a copy can be made a run of whole lines at a time
    bool ends_last_line;            // the text after the last line end is a line, written with a line end
};

/// A mode: the first command-line word that chooses it (any case), the folder of src/ that
/// expands its blocks, its block description and its message words.
struct ModeRow {
    Mode mode;
    std::string_view word;
    std::string_view folder;
    BlockDescription blocks;
    MessageColumn messages;
};

/// The modes, in the order of Mode.
inline constexpr ModeRow modes[] = {
    {Mode::counted_copy, "iter", "src/counted_copy",
     {.line_prefix = "@VARARGS@", .start_marker = "@VARARGS@", .end_marker = "@ENDARGS@",
      .markers_are_prefixes = false, .ranged_start = "", .nested_start_fails = false,
      .blanks_around_markers_fail = false, .parsed_before_copies = false, .comment_lines = false,
      .copies_by_lines = false, .ends_last_line = true},
     MessageColumn::sentences},
    {Mode::parameter_lists, "parlex", "src/parameter_lists",
     {.line_prefix = "@VARARGS", .start_marker = "@VARARGS", .end_marker = "@ENDVAR",
      .markers_are_prefixes = true, .ranged_start = "", .nested_start_fails = false,
      .blanks_around_markers_fail = false, .parsed_before_copies = false, .comment_lines = true,
      .copies_by_lines = true, .ends_last_line = false},
     MessageColumn::error_lines},
    {Mode::family, "family", "src/family",
     {.line_prefix = "@VARARGS", .start_marker = "@VARARGS@", .end_marker = "@ENDARGS@",
      .markers_are_prefixes = false, .ranged_start = "@VARARGS ", .nested_start_fails = true,
      .blanks_around_markers_fail = true, .parsed_before_copies = true, .comment_lines = false,
      .copies_by_lines = false, .ends_last_line = true},
     MessageColumn::sentences},
};

/// Whether modes has one row for each mode, in order, each with a word and markers.
constexpr bool every_mode_has_a_row() {
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        const ModeRow& row = modes[i];
        if (static_cast<std::size_t>(row.mode) != i) return false;
        if (row.word.empty() || row.blocks.start_marker.empty() || row.blocks.end_marker.empty()) return false;
        if (!row.blocks.start_marker.starts_with(row.blocks.line_prefix)) return false;
    }
    return std::size(modes) == static_cast<std::size_t>(Mode::family) + 1;
}
static_assert(every_mode_has_a_row());

/// The row of mode.
constexpr const ModeRow& mode_row(Mode mode) {
    return modes[static_cast<std::size_t>(mode)];
}

}  // namespace argforge
