#include "parameter_lists/macro_expansion.h"

#include "parameter_lists/macro_table.h"
#include "parameter_lists/row_matcher.h"
#include "text/text.h"

#include <array>
#include <charconv>
#include <vector>

namespace {

// The texts generated for a count.
struct GeneratedTexts {
    std::int32_t count;
    std::string_view count_text;
    ExpansionMemory& memory;
};

// Builds the lists on to count; the first item of each has no ", " ahead of it.
void extend_lists(ExpansionMemory& memory, std::int32_t count) {
    constexpr std::string_view item_starts[] = {", class Param", ", Param", ", Param", ", p"};
    for (std::int64_t i = static_cast<std::int64_t>(memory.ends.size()); i <= count; ++i) {
        std::array<std::size_t, 4> ends;
        for (std::size_t kind = 0; kind < 4; ++kind) {
            std::string& list = memory.lists[kind];
            list.append(item_starts[kind].substr(i == 1 ? 2 : 0));
            append_decimal(list, i);
            if (kind == 2) {
                list.append(" p");
                append_decimal(list, i);
            }
            ends[kind] = list.size();
        }
        memory.ends.push_back(ends);
    }
}

std::string_view list(GeneratedTexts& texts, std::size_t kind) {
    if (texts.memory.ends.size() <= static_cast<std::size_t>(texts.count)) extend_lists(texts.memory, texts.count);
    return std::string_view(texts.memory.lists[kind]).substr(0, texts.memory.ends[texts.count][kind]);
}

void append_generated(std::string& out, GeneratedTexts& texts, Generated kind) {
    if (kind == count_text) {
        out.append(texts.count_text);
        return;
    }
    // For count 0 every list, header and bracketed list is empty.
    if (texts.count == 0) return;
    switch (kind) {
    case template_header: out.append("template<").append(list(texts, 0)).append(">"); break;
    case class_list: out.append(list(texts, 0)); break;
    case bracketed_selection: out.append("<").append(list(texts, 1)).append(">"); break;
    case selection_list: out.append(list(texts, 1)); break;
    case function_list: out.append(list(texts, 2)); break;
    default: out.append(list(texts, 3)); break;
    }
}

void append_from_rows(std::string_view text, const std::vector<MacroPlace>& places, GeneratedTexts& texts,
                      std::string& out) {
    std::string_view separator = texts.count > 0 ? ", " : "";
    std::size_t position = 0;
    for (const MacroPlace& place : places) {
        const MacroRow& row = macro_table[place.row];
        out.append(text.substr(position, place.begin - position));
        if (row.separator == separator_before && !place.separator_put_back) out.append(separator);
        append_generated(out, texts, row.replacement);
        if (row.separator == separator_after) out.append(separator);
        position = place.end;
    }
    out.append(text.substr(position));
}

}  // namespace

void apply_rows_for_count_zero(std::string& text) {
    for (const MacroRow& row : macro_table)
        replace_all(text, row.pattern, row.replacement == count_text ? "0" : "");
}

void expand_parameter_lists(std::string_view block, std::int32_t count, std::string& out, ExpansionMemory& memory) {
    find_rows(block, memory.places);
    if (count == 0 && !rows_hold_for_count_zero(block, memory.places)) {
        std::string copy(block);
        apply_rows_for_count_zero(copy);
        out.append(copy);
        return;
    }
    char digits[16];
    auto digits_end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    GeneratedTexts texts{count, {digits, static_cast<std::size_t>(digits_end - digits)}, memory};
    append_from_rows(block, memory.places, texts, out);
}
