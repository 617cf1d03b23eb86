// The macro table of the parameter-list mode: 25 rows, applied in this order, each a pattern
// and what replaces it for a count.
#pragma once

#include <cstddef>
#include <string_view>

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
