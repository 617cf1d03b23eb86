#include "parameter_lists/macro_expansion.h"

#include "parameter_lists/macro_table.h"
#include "parameter_lists/row_matcher.h"
#include "text/text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The block is expanded in slices of whole lines of about this size: no pattern holds a line
// end, so each slice expands on its own, and the macros found stay few.
#ifdef ARGFORGE_SMALL_BUFFERS  // test builds, so that small inputs meet every boundary
constexpr std::size_t slice_size = 7;
#else
constexpr std::size_t slice_size = 1 << 12;
#endif

// The texts generated for a count, the lists built only when a slice first needs them.
struct GeneratedTexts {
    std::int32_t count = 0;
    std::string count_text;
    bool lists_built = false;
    std::array<std::string, 4> lists;  // class, selection, function-parameter, invocation
};

void build_lists(GeneratedTexts& texts) {
    texts.lists_built = true;
    for (std::int32_t i = 1; i <= texts.count; ++i) {
        const char* separator = i > 1 ? ", " : "";
        texts.lists[0].append(separator).append("class Param");
        append_decimal(texts.lists[0], i);
        texts.lists[1].append(separator).append("Param");
        append_decimal(texts.lists[1], i);
        texts.lists[2].append(separator).append("Param");
        append_decimal(texts.lists[2], i);
        texts.lists[2].append(" p");
        append_decimal(texts.lists[2], i);
        texts.lists[3].append(separator).append("p");
        append_decimal(texts.lists[3], i);
    }
}

void append_generated(std::string& out, GeneratedTexts& texts, Generated kind) {
    if (kind == count_text) {
        out.append(texts.count_text);
        return;
    }
    // For count 0 every list, header and bracketed list is empty.
    if (texts.count == 0) return;
    if (!texts.lists_built) build_lists(texts);
    switch (kind) {
    case template_header: out.append("template<").append(texts.lists[0]).append(">"); break;
    case class_list: out.append(texts.lists[0]); break;
    case bracketed_selection: out.append("<").append(texts.lists[1]).append(">"); break;
    case selection_list: out.append(texts.lists[1]); break;
    case function_list: out.append(texts.lists[2]); break;
    default: out.append(texts.lists[3]); break;
    }
}

void append_from_rows(std::string_view slice, const std::vector<MacroPlace>& places, GeneratedTexts& texts,
                      std::string& out) {
    std::string_view separator = texts.count > 0 ? ", " : "";
    std::size_t position = 0;
    for (const MacroPlace& place : places) {
        const MacroRow& row = macro_table[place.row];
        out.append(slice.substr(position, place.begin - position));
        if (row.separator == separator_before && !place.separator_put_back) out.append(separator);
        append_generated(out, texts, row.replacement);
        if (row.separator == separator_after) out.append(separator);
        position = place.end;
    }
    out.append(slice.substr(position));
}

void expand_slice(std::string_view slice, GeneratedTexts& texts, std::vector<MacroPlace>& places,
                  std::string& out) {
    find_rows(slice, places);
    if (texts.count == 0 && !rows_hold_for_count_zero(slice, places)) {
        std::string copy(slice);
        apply_rows_for_count_zero(copy);
        out.append(copy);
        return;
    }
    append_from_rows(slice, places, texts, out);
}

}  // namespace

void apply_rows_for_count_zero(std::string& text) {
    for (const MacroRow& row : macro_table)
        replace_all(text, row.pattern, row.replacement == count_text ? "0" : "");
}

void expand_parameter_lists(std::string_view block, std::int32_t count, std::string& out) {
    GeneratedTexts texts;
    texts.count = count;
    append_decimal(texts.count_text, count);
    std::vector<MacroPlace> places;
    for (std::size_t position = 0; position < block.size();) {
        std::size_t line_end = block.find('\n', std::min(position + slice_size, block.size()) - 1);
        std::size_t end = line_end == std::string_view::npos ? block.size() : line_end + 1;
        expand_slice(block.substr(position, end - position), texts, places, out);
        position = end;
    }
}
