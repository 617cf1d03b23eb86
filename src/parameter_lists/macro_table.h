// The macro table of the parameter-list mode: 25 rows, applied in this order, each a pattern
// and what replaces it for a count.
#pragma once

#include <cstddef>
#include <string_view>

namespace argforge {

/// The texts generated for a count that a row puts in place of its pattern.
enum class Generated : unsigned char {
    count_text, template_header, class_list, bracketed_selection, selection_list, function_list, invocation_list,
};

/// Where a row puts the separator ", " (nothing for count 0) beside the generated text.
enum class Separator : unsigned char { none, before, after };

struct MacroRow {
    std::string_view pattern;
    Generated replacement;
    Separator separator;
};

/// The rows in the order they are applied.
inline constexpr MacroRow macro_table[] = {
    {"@NUM",                  Generated::count_text,          Separator::none},
    {"template<@CLASSARGS>",  Generated::template_header,     Separator::none},
    {"template <@CLASSARGS>", Generated::template_header,     Separator::none},
    {",@CLASSARGS",           Generated::class_list,          Separator::before},
    {", @CLASSARGS",          Generated::class_list,          Separator::before},
    {"@CLASSARGS, ",          Generated::class_list,          Separator::after},
    {"@CLASSARGS,",           Generated::class_list,          Separator::after},
    {"@CLASSARGS",            Generated::class_list,          Separator::none},
    {"<@SELARGS>",            Generated::bracketed_selection, Separator::none},
    {"< @SELARGS >",          Generated::bracketed_selection, Separator::none},
    {",@SELARGS",             Generated::selection_list,      Separator::before},
    {", @SELARGS",            Generated::selection_list,      Separator::before},
    {"@SELARGS, ",            Generated::selection_list,      Separator::after},
    {"@SELARGS,",             Generated::selection_list,      Separator::after},
    {"@SELARGS",              Generated::selection_list,      Separator::none},
    {",@FUNCARGS",            Generated::function_list,       Separator::before},
    {", @FUNCARGS",           Generated::function_list,       Separator::before},
    {"@FUNCARGS, ",           Generated::function_list,       Separator::after},
    {"@FUNCARGS,",            Generated::function_list,       Separator::after},
    {"@FUNCARGS",             Generated::function_list,       Separator::none},
    {",@INVOKEARGS",          Generated::invocation_list,     Separator::before},
    {", @INVOKEARGS",         Generated::invocation_list,     Separator::before},
    {"@INVOKEARGS, ",         Generated::invocation_list,     Separator::after},
    {"@INVOKEARGS,",          Generated::invocation_list,     Separator::after},
    {"@INVOKEARGS",           Generated::invocation_list,     Separator::none},
};

inline constexpr std::size_t macro_rows = sizeof macro_table / sizeof macro_table[0];

/// The bytes that a text generated for a count above 0 (the separator ", " aside) begins with,
/// and those it ends with; macro_expansion.cpp checks its texts against them.
inline constexpr std::string_view generated_first_bytes = "cPpt<0123456789";
inline constexpr std::string_view generated_last_bytes = ">0123456789";

/// What row_matcher.cpp's one pass relies on: each pattern holds one macro, an "@" and capital
/// letters, and has no byte that a generated text begins or ends with next to it, so that no
/// match above count 0 takes in a byte of a generated text.
constexpr bool patterns_stay_out_of_generated_texts() {
    constexpr std::string_view capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const MacroRow& row : macro_table) {
        std::size_t at = row.pattern.find('@');
        if (at == std::string_view::npos || row.pattern.find('@', at + 1) != std::string_view::npos) return false;
        std::size_t end = row.pattern.find_first_not_of(capitals, at + 1);
        if (at > 0 && generated_last_bytes.find(row.pattern[at - 1]) != std::string_view::npos) return false;
        if (end != std::string_view::npos && generated_first_bytes.find(row.pattern[end]) != std::string_view::npos)
            return false;
    }
    return true;
}
static_assert(patterns_stay_out_of_generated_texts());

}  // namespace argforge
