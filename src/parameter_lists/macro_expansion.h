// The macro table of the parameter-list mode: a block copy rewritten for a count.
#pragma once

#include "text/text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The four generated lists, built up to the highest count asked for; lower counts take prefixes.
struct ParameterLists {
    std::array<std::string, 4> lists;                  // class, selection, function, invocation
    std::vector<std::array<std::size_t, 4>> ends{{}};  // ends[n]: each list's length for count n
};

/// Blocks larger than this (a part that is one huge line) are expanded row by row for each copy.
inline constexpr std::size_t large_block_size = 1 << 19;

/// A macro found in a block of at most large_block_size bytes, with the row that replaces it.
struct MacroPlace {
    std::uint32_t at;         // its "@"
    std::uint32_t begin = 0;  // the text the row takes
    std::uint32_t end = 0;
    std::uint8_t macro;       // which macro it is
    std::uint8_t row;         // the table row, or the table's size while it has none
    bool alone = false;       // whether its text goes without the row's separator
};

/// A block prepared once for the copies of all its counts above 0.
struct ParameterListBlock {
    std::string_view text;           // the block, which must outlive this
    std::vector<MacroPlace> places;  // each macro and its row, unless direct
    bool direct = false;             // whether each copy is expanded row by row from text
    bool uses_lists = false;         // whether any list macro occurs; the lists are built only then
};

/// Rewrites copy for count (0 or more) by the 25 macro rows, one replace_all each, in table order.
void expand_parameter_lists(std::string& copy, std::int32_t count);

/// Prepares block for its copies above count 0 and appends its copy for count 0 to count_zero.
ParameterListBlock prepare_parameter_list_block(std::string_view block, std::string& count_zero);

/// The same into prepared, whose memory is used again, writing the copy for count 0.
void prepare_parameter_list_block(std::string_view block, ByteWriter& count_zero, ParameterListBlock& prepared);

/// Writes the copy of block for count (above 0), taking the generated texts from lists.
void write_parameter_list_copy(const ParameterListBlock& block, ParameterLists& lists, std::int32_t count,
                               ByteWriter& out);

/// Appends the copy of block for count (above 0), taking the generated texts from lists.
void append_parameter_list_copy(const ParameterListBlock& block, ParameterLists& lists,
                                std::int32_t count, std::string& out);

/// Writes the copy of block for count (0 or more), keeping nothing for later counts but work's memory.
void write_parameter_list_copy_once(std::string_view block, ParameterLists& lists, std::int32_t count,
                                    ByteWriter& out, ParameterListBlock& work);
