/*
 * Rewrites one block copy for a count. find_rows records where each row's pattern sits, and
 * append_from_rows copies the text between those places, putting in each row's generated text and
 * separator. The generated lists live in ExpansionMemory: they are built once up to the highest
 * count seen, and each count's list is cut from them by its ends entry. For count 0, when
 * rows_hold_for_count_zero returns false, the rows are instead applied one by one with replace_all
 * on a copy of the block.
 */
#include "parameter_lists/macro_expansion.h"

#include "parameter_lists/macro_table.h"
#include "parameter_lists/row_matcher.h"
#include "text/text.h"

#include <vector>

namespace argforge {

namespace {

// The texts generated for a count.
struct GeneratedTexts {
    std::int32_t count;
    std::string_view count_text;
    // Held by reference, so lists built for one call serve every later one.
    ExpansionMemory& memory;
};

// The texts that generated lists and headers begin with; row_matcher.cpp relies on their first
// bytes (the items' behind ", "), and every generated text ends with a number or ">".
constexpr std::string_view class_item = ", class Param";
constexpr std::string_view selection_item = ", Param";
constexpr std::string_view invocation_item = ", p";
constexpr std::string_view header_start = "template<";
constexpr std::string_view bracket_start = "<";

constexpr bool begins_as_generated(std::string_view text) {
    return generated_first_bytes.find(text[0]) != std::string_view::npos;
}
// Breaks the build if a text here starts with a byte outside generated_first_bytes, or if ">" is
// not among generated_last_bytes; the table's pattern check relies on both.
static_assert(begins_as_generated(class_item.substr(2)) && begins_as_generated(selection_item.substr(2)) &&
              begins_as_generated(invocation_item.substr(2)) && begins_as_generated(header_start) &&
              begins_as_generated(bracket_start) && generated_last_bytes.find('>') != std::string_view::npos);

// Appends item i; the first item has no ", " ahead of it.
void append_item(std::string& list, std::string_view item_start, std::int64_t i) {
    // Item 1 drops the leading ", ", so items 1 and 2 give "class Param1, class Param2".
    list.append(item_start.substr(i == 1 ? 2 : 0));
    append_decimal(list, i);
}

// Builds the lists on to count.
void extend_lists(ExpansionMemory& memory, std::int32_t count) {
    ParameterLists& lists = memory.lists;
    // ends starts with one empty entry for count 0, so the first call, with count 3, builds items
    // 1 to 3 and pushes ends[1] to ends[3]; later counts of 3 or less build nothing.
    for (std::int64_t i = static_cast<std::int64_t>(memory.ends.size()); i <= count; ++i) {
        append_item(lists.classes, class_item, i);
        append_item(lists.selections, selection_item, i);
        append_item(lists.function_parameters, selection_item, i);
        // A function item is the selection item plus " p" and the number, so item 2 is ", Param2
        // p2".
        lists.function_parameters.append(" p");
        append_decimal(lists.function_parameters, i);
        append_item(lists.invocations, invocation_item, i);
        memory.ends.push_back({lists.classes.size(), lists.selections.size(), lists.function_parameters.size(),
                               lists.invocations.size()});
    }
}

void append_generated(std::string& out, GeneratedTexts& texts, Generated kind) {
    if (kind == Generated::count_text) {
        out.append(texts.count_text);
        return;
    }
    // For count 0 every list, header and bracketed list is empty.
    if (texts.count == 0) return;
    ExpansionMemory& memory = texts.memory;
    // Extends only when count lies past the last count built.
    if (memory.ends.size() <= static_cast<std::size_t>(texts.count)) extend_lists(memory, texts.count);
    const ParameterLists& lists = memory.lists;
    const ListEnds& ends = memory.ends[static_cast<std::size_t>(texts.count)];
    switch (kind) {
    // Returned above; listed so that the switch names every kind.
    case Generated::count_text: break;
    case Generated::template_header: out.append(header_start).append(lists.classes, 0, ends.classes).append(">"); break;
    case Generated::class_list: out.append(lists.classes, 0, ends.classes); break;
    case Generated::bracketed_selection:
        out.append(bracket_start).append(lists.selections, 0, ends.selections).append(">");
        break;
    case Generated::selection_list: out.append(lists.selections, 0, ends.selections); break;
    case Generated::function_list: out.append(lists.function_parameters, 0, ends.function_parameters); break;
    case Generated::invocation_list: out.append(lists.invocations, 0, ends.invocations); break;
    }
}

void append_from_rows(std::string_view text, const std::vector<MacroPlace>& places, GeneratedTexts& texts,
                      std::string& out) {
    // For count 0 the separator is empty, so ", @SELARGS" leaves nothing behind.
    std::string_view separator = texts.count > 0 ? ", " : "";
    std::size_t position = 0;
    for (const MacroPlace& place : places) {
        const MacroRow& row = macro_table[place.row];
        out.append(text.substr(position, place.begin - position));
        if (row.separator == Separator::before && !place.separator_put_back) out.append(separator);
        append_generated(out, texts, row.replacement);
        if (row.separator == Separator::after) out.append(separator);
        // Places must come in ascending order and must not overlap, since each substr starts at
        // the previous place's end.
        position = place.end;
    }
    out.append(text.substr(position));
}

}  // namespace

void apply_rows_for_count_zero(std::string& text) {
    // Rows go in table order, so ", @SELARGS" is replaced before "@SELARGS" and its comma goes
    // too: "f(a, @SELARGS)" becomes "f(a)".
    for (const MacroRow& row : macro_table)
        replace_all(text, row.pattern, row.replacement == Generated::count_text ? "0" : "");
}

void expand_parameter_lists(std::string_view block, std::int32_t count, std::string& out, ExpansionMemory& memory) {
    find_rows(block, memory.places);
    if (count == 0 && !rows_hold_for_count_zero(block, memory.places)) {
        std::string copy(block);
        apply_rows_for_count_zero(copy);
        out.append(copy);
        return;
    }
    // count_text must outlive texts, which holds a view of its digits.
    DecimalText count_text = decimal_text(count);
    GeneratedTexts texts{count, count_text.view(), memory};
    append_from_rows(block, memory.places, texts, out);
}

}  // namespace argforge
