// The macro table of the parameter-list mode: 25 rows, applied in this order, each a pattern
// and what replaces it for a count.
#pragma once

#include <cstddef>
#include <string_view>

/// The texts generated for a count that a row puts in place of its pattern.
enum Generated { count_text, template_header, class_list, bracketed_selection, selection_list,
                 function_list, invocation_list };

/// Where a row puts the separator ", " (nothing for count 0) beside the generated text.
enum Separator { no_separator, separator_before, separator_after };

struct MacroRow {
    std::string_view pattern;
    Generated replacement;
    Separator separator;
};

/// The rows in the order they are applied.
inline constexpr MacroRow macro_table[] = {
    {"@NUM",                  count_text,          no_separator},
    {"template<@CLASSARGS>",  template_header,     no_separator},
    {"template <@CLASSARGS>", template_header,     no_separator},
    {",@CLASSARGS",           class_list,          separator_before},
    {", @CLASSARGS",          class_list,          separator_before},
    {"@CLASSARGS, ",          class_list,          separator_after},
    {"@CLASSARGS,",           class_list,          separator_after},
    {"@CLASSARGS",            class_list,          no_separator},
    {"<@SELARGS>",            bracketed_selection, no_separator},
    {"< @SELARGS >",          bracketed_selection, no_separator},
    {",@SELARGS",             selection_list,      separator_before},
    {", @SELARGS",            selection_list,      separator_before},
    {"@SELARGS, ",            selection_list,      separator_after},
    {"@SELARGS,",             selection_list,      separator_after},
    {"@SELARGS",              selection_list,      no_separator},
    {",@FUNCARGS",            function_list,       separator_before},
    {", @FUNCARGS",           function_list,       separator_before},
    {"@FUNCARGS, ",           function_list,       separator_after},
    {"@FUNCARGS,",            function_list,       separator_after},
    {"@FUNCARGS",             function_list,       no_separator},
    {",@INVOKEARGS",          invocation_list,     separator_before},
    {", @INVOKEARGS",         invocation_list,     separator_before},
    {"@INVOKEARGS, ",         invocation_list,     separator_after},
    {"@INVOKEARGS,",          invocation_list,     separator_after},
    {"@INVOKEARGS",           invocation_list,     no_separator},
};

inline constexpr std::size_t macro_rows = sizeof macro_table / sizeof macro_table[0];
