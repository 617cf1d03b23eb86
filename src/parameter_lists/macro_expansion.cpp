#include "parameter_lists/macro_expansion.h"

#include "text/text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// The texts generated for one count; a row's replacement is one of them, with the separator
// ", " ahead of it or behind it.
enum Generated { class_list, selection_list, function_list, invocation_list,
                 count_text, template_header, bracketed_selection, generated_kinds };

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

std::string_view macro_of(Generated kind) {
    switch (kind) {
    case count_text: return "@NUM";
    case class_list: case template_header: return "@CLASSARGS";
    case selection_list: case bracketed_selection: return "@SELARGS";
    case function_list: return "@FUNCARGS";
    default: return "@INVOKEARGS";
    }
}

// Marks the kinds whose macro occurs in text, in one pass over its "@".
void find_present_macros(std::string_view text, bool (&present)[generated_kinds]) {
    std::fill(std::begin(present), std::end(present), false);
    for (std::size_t at = find_byte(text, '@', 0); at != std::string_view::npos; at = find_byte(text, '@', at + 1)) {
        for (int kind = 0; kind < generated_kinds; ++kind) {
            std::string_view macro = macro_of(Generated(kind));
            if (!present[kind] && text.substr(at, macro.size()) == macro) present[kind] = true;
        }
    }
}

// Rows whose macro is not in the text are skipped. A replacement never holds "@", but an
// empty one can join the text around it into a new macro, so the text is looked at again
// after one.
void apply_macro_table(std::string& text, const GeneratedTexts& texts, std::string_view separator) {
    bool present[generated_kinds];
    bool stale = true;
    std::string replacement;
    for (const MacroRow& row : macro_table) {
        if (stale) {
            find_present_macros(text, present);
            stale = false;
        }
        if (!present[row.replacement]) continue;
        replacement.clear();
        if (row.separator == separator_before) replacement += separator;
        replacement += texts[row.replacement];
        if (row.separator == separator_after) replacement += separator;
        if (replace_all(text, row.pattern, replacement) > 0 && replacement.empty()) stale = true;
    }
}

// The first item of each list has no ", " ahead of it.
const char* const item_formats[4] = {", class Param%d", ", Param%d", ", Param%d p%d", ", p%d"};

void extend_lists(ParameterLists& lists, std::int64_t count) {
    for (std::int64_t n = static_cast<std::int64_t>(lists.ends.size()); n <= count; ++n) {
        std::array<std::size_t, 4> ends;
        for (int k = 0; k < 4; ++k) {
            int i = static_cast<int>(n);
            std::string item = k == 2 ? format_to_string(item_formats[k], i, i) : format_to_string(item_formats[k], i);
            lists.lists[k].append(n == 1 ? std::string_view(item).substr(2) : std::string_view(item));
            ends[k] = lists.lists[k].size();
        }
        lists.ends.push_back(ends);
    }
}

std::string_view list_for(const ParameterLists& lists, int kind, std::int64_t count) {
    return std::string_view(lists.lists[kind]).substr(0, lists.ends[count][kind]);
}

void append_generated(std::string& out, const ParameterLists& lists, int kind, std::int32_t count,
                      std::string_view count_digits) {
    switch (kind) {
    case count_text:
        out.append(count_digits);
        break;
    case template_header:
        out.append("template<").append(list_for(lists, class_list, count)).append(">");
        break;
    case bracketed_selection:
        out.append("<").append(list_for(lists, selection_list, count)).append(">");
        break;
    default:
        out.append(list_for(lists, kind, count));
    }
}

GeneratedTexts generated_texts(const ParameterLists& lists, std::int32_t count) {
    GeneratedTexts texts;
    texts[count_text] = decimal_text(count);
    if (count > 0)
        for (int kind = 0; kind < generated_kinds; ++kind)
            if (kind != count_text) append_generated(texts[kind], lists, kind, count, texts[count_text]);
    return texts;
}

// A byte that no pattern and no generated text holds, and that the block does not hold.
std::string find_marker(std::string_view block) {
    bool used[256] = {};
    for (unsigned char c : block) used[c] = true;
    for (int c = 1; c < 256; ++c)
        if (!used[c] && (c < 0x20 || c >= 0x7f) && c != '\n') return std::string(1, static_cast<char>(c));
    return {};
}

void append_shape(std::string& out, const ParameterListBlock& block, const ParameterLists& lists,
                  std::int32_t count) {
    const char marker = block.marker[0];
    const std::string count_digits = decimal_text(count);
    std::string_view shape = block.shape;
    for (std::size_t position = 0;;) {
        const void* found = std::memchr(shape.data() + position, marker, shape.size() - position);
        if (!found) {
            out.append(shape.substr(position));
            return;
        }
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - shape.data());
        out.append(shape.substr(position, at - position));
        append_generated(out, lists, shape[at + 1] - '0', count, count_digits);
        position = at + 2;
    }
}

// The table applied row by row to copy, with the lists taken from lists.
void expand_with_lists(std::string& copy, ParameterLists& lists, std::int32_t count) {
    extend_lists(lists, count);
    apply_macro_table(copy, generated_texts(lists, count), count > 0 ? ", " : "");
}

// Count 0 needs no lists: every generated text but the count is empty.
void expand_for_count_zero(std::string& copy) {
    GeneratedTexts texts;
    texts[count_text].push_back('0');
    apply_macro_table(copy, texts, "");
}

}  // namespace

void expand_parameter_lists(std::string& copy, std::int32_t count) {
    if (count == 0) {
        expand_for_count_zero(copy);
        return;
    }
    ParameterLists lists;
    expand_with_lists(copy, lists, count);
}

// For every count above 0 the rows match at the same places: a match never takes in a byte
// of a generated text, since those start with "c", "P", "p", "t", "<" or a digit and end with
// a digit or ">", which no pattern has next to its macro; and no replacement is empty, so none
// joins the text around it into a new macro (count 0 can, and is expanded directly). So the
// rows run once with a stand-in (marker byte, kind digit) for each generated text, and each
// copy fills the stand-ins in.
ParameterListBlock prepare_parameter_list_block(std::string_view block, std::string& count_zero) {
    ParameterListBlock prepared;
    prepared.uses_lists = block.find("ARGS") != std::string::npos;
    prepared.marker = find_marker(block);
    if (prepared.marker.empty()) {
        prepared.block = block;
    } else {
        GeneratedTexts stand_ins;
        for (int kind = 0; kind < generated_kinds; ++kind)
            stand_ins[kind] = prepared.marker + static_cast<char>('0' + kind);
        prepared.shape = block;
        apply_macro_table(prepared.shape, stand_ins, ", ");
    }
    std::string copy(block);
    expand_for_count_zero(copy);
    count_zero.append(copy);
    return prepared;
}

void append_parameter_list_copy(const ParameterListBlock& block, ParameterLists& lists,
                                std::int32_t count, std::string& out) {
    if (block.marker.empty()) {
        std::string copy = block.block;
        expand_with_lists(copy, lists, count);
        out.append(copy);
        return;
    }
    if (block.uses_lists) extend_lists(lists, count);
    append_shape(out, block, lists, count);
}
