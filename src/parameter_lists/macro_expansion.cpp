#include "parameter_lists/macro_expansion.h"

#include "text/text.h"

#include <array>
#include <string_view>

namespace {

// The texts generated for one count; a row's replacement is one of them, with the separator
// ", " ahead of it or behind it.
enum Generated { count_text, class_list, selection_list, function_list, invocation_list,
                 template_header, bracketed_selection, generated_kinds };

enum Separator { no_separator, separator_before, separator_after };

struct MacroRow {
    std::string_view pattern;
    Separator separator;
    Generated replacement;
};

const MacroRow macro_table[] = {
    {"@NUM",                  no_separator,     count_text},
    {"template<@CLASSARGS>",  no_separator,     template_header},
    {"template <@CLASSARGS>", no_separator,     template_header},
    {",@CLASSARGS",           separator_before, class_list},
    {", @CLASSARGS",          separator_before, class_list},
    {"@CLASSARGS, ",          separator_after,  class_list},
    {"@CLASSARGS,",           separator_after,  class_list},
    {"@CLASSARGS",            no_separator,     class_list},
    {"<@SELARGS>",            no_separator,     bracketed_selection},
    {"< @SELARGS >",          no_separator,     bracketed_selection},
    {",@SELARGS",             separator_before, selection_list},
    {", @SELARGS",            separator_before, selection_list},
    {"@SELARGS, ",            separator_after,  selection_list},
    {"@SELARGS,",             separator_after,  selection_list},
    {"@SELARGS",              no_separator,     selection_list},
    {",@FUNCARGS",            separator_before, function_list},
    {", @FUNCARGS",           separator_before, function_list},
    {"@FUNCARGS, ",           separator_after,  function_list},
    {"@FUNCARGS,",            separator_after,  function_list},
    {"@FUNCARGS",             no_separator,     function_list},
    {",@INVOKEARGS",          separator_before, invocation_list},
    {", @INVOKEARGS",         separator_before, invocation_list},
    {"@INVOKEARGS, ",         separator_after,  invocation_list},
    {"@INVOKEARGS,",          separator_after,  invocation_list},
    {"@INVOKEARGS",           no_separator,     invocation_list},
};

using GeneratedTexts = std::array<std::string, generated_kinds>;

GeneratedTexts generate_texts(std::int32_t count) {
    GeneratedTexts texts;
    texts[count_text] = format_to_string("%d", count);
    if (count < 1) return texts;
    texts[class_list] = "class Param1";
    texts[selection_list] = "Param1";
    texts[function_list] = "Param1 p1";
    texts[invocation_list] = "p1";
    for (std::int64_t next = 2; next <= count; ++next) {
        int i = static_cast<int>(next);
        texts[class_list] += format_to_string(", class Param%d", i);
        texts[selection_list] += format_to_string(", Param%d", i);
        texts[function_list] += format_to_string(", Param%d p%d", i, i);
        texts[invocation_list] += format_to_string(", p%d", i);
    }
    texts[template_header] = "template<" + texts[class_list] + ">";
    texts[bracketed_selection] = "<" + texts[selection_list] + ">";
    return texts;
}

std::string row_replacement(const MacroRow& row, const GeneratedTexts& texts, std::int32_t count) {
    std::string_view separator = count > 0 ? ", " : "";
    std::string replacement;
    if (row.separator == separator_before) replacement += separator;
    replacement += texts[row.replacement];
    if (row.separator == separator_after) replacement += separator;
    return replacement;
}

}  // namespace

void expand_parameter_lists(std::string& copy, std::int32_t count) {
    GeneratedTexts texts = generate_texts(count);
    for (const MacroRow& row : macro_table)
        replace_all(copy, row.pattern, row_replacement(row, texts, count));
}
