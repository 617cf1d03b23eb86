#include "parameter_lists/macro_expansion.h"

#include "text/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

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

constexpr MacroRow macro_table[] = {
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

constexpr std::string_view macro_of(Generated kind) {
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

void write_generated(ByteWriter& out, const ParameterLists& lists, int kind, std::int32_t count,
                    std::string_view count_digits) {
    switch (kind) {
    case count_text:
        write_bytes(out, count_digits);
        break;
    case template_header:
        write_bytes(out, "template<");
        write_bytes(out, list_for(lists, class_list, count));
        write_bytes(out, ">");
        break;
    case bracketed_selection:
        write_bytes(out, "<");
        write_bytes(out, list_for(lists, selection_list, count));
        write_bytes(out, ">");
        break;
    default:
        write_bytes(out, list_for(lists, kind, count));
    }
}

GeneratedTexts generated_texts(const ParameterLists& lists, std::int32_t count) {
    GeneratedTexts texts;
    texts[count_text] = decimal_text(count);
    if (count > 0)
        for (int kind = 0; kind < generated_kinds; ++kind)
            if (kind != count_text) {
                ByteWriter writer = start_writing(texts[kind]);
                write_generated(writer, lists, kind, count, texts[count_text]);
                finish_writing(writer);
            }
    return texts;
}

// The macros, each followed by the rows that replace it: the table keeps a macro's rows together.
constexpr std::string_view macros[] = {"@NUM", "@CLASSARGS", "@SELARGS", "@FUNCARGS", "@INVOKEARGS"};

struct RowRange {
    std::size_t first;
    std::size_t end;
};

constexpr RowRange rows_of(std::string_view macro) {
    RowRange range{std::size(macro_table), 0};
    for (std::size_t row = 0; row < std::size(macro_table); ++row) {
        if (macro_of(macro_table[row].replacement) != macro) continue;
        range.first = std::min(range.first, row);
        range.end = row + 1;
    }
    return range;
}

constexpr RowRange macro_rows[] = {rows_of(macros[0]), rows_of(macros[1]), rows_of(macros[2]),
                                   rows_of(macros[3]), rows_of(macros[4])};

// The bytes each row's pattern wants ahead of its macro and behind it.
struct RowContext {
    std::string_view before;
    std::string_view after;
};

constexpr std::array<RowContext, std::size(macro_table)> row_contexts = [] {
    std::array<RowContext, std::size(macro_table)> contexts{};
    for (std::size_t row = 0; row < std::size(macro_table); ++row) {
        std::string_view pattern = macro_table[row].pattern;
        std::size_t at = pattern.find('@');
        std::size_t macro_end = at + macro_of(macro_table[row].replacement).size();
        contexts[row] = {pattern.substr(0, at), pattern.substr(macro_end)};
    }
    return contexts;
}();

// The bytes that some pattern holds.
constexpr std::array<bool, 256> pattern_bytes = [] {
    std::array<bool, 256> bytes{};
    for (const MacroRow& row : macro_table)
        for (char c : row.pattern) bytes[static_cast<unsigned char>(c)] = true;
    return bytes;
}();

bool has_row(const MacroPlace& place) {
    return place.row < std::size(macro_table);
}

// Whether text starts with bytes; both are a few bytes long.
bool same_bytes(std::string_view text, std::string_view bytes) {
    if (text.size() < bytes.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (text[i] != bytes[i]) return false;
    return true;
}

void find_macros(std::string_view text, std::vector<MacroPlace>& places) {
    places.clear();
    for (std::size_t at = find_byte(text, '@', 0); at != std::string_view::npos; at = find_byte(text, '@', at + 1)) {
        if (at + 1 == text.size()) break;
        for (std::size_t macro = 0; macro < std::size(macros); ++macro) {
            // The first letter rules out all macros but one before any comparing.
            if (text[at + 1] != macros[macro][1] || !same_bytes(text.substr(at), macros[macro])) continue;
            MacroPlace place;
            place.at = static_cast<std::uint32_t>(at);
            place.macro = static_cast<std::uint8_t>(macro);
            place.row = std::size(macro_table);
            places.push_back(place);
            break;
        }
    }
}

// Whether row is a ", @MACRO" row and the previous macro's row put ", " just ahead of place:
// the row then takes that separator and puts it back, leaving the text after place alone.
bool takes_inserted_separator(const std::vector<MacroPlace>& places, std::size_t i, const MacroRow& row) {
    if (row.separator != separator_before || row.pattern[1] != ' ' || i == 0) return false;
    const MacroPlace& previous = places[i - 1];
    return has_row(previous) && macro_table[previous.row].separator == separator_after && previous.end == places[i].at;
}

// Gives places[i] the row when the row's pattern stands there in text and takes no byte that
// a neighbour's row took.
bool take_row(std::string_view text, std::vector<MacroPlace>& places, std::size_t i, std::size_t row) {
    MacroPlace& place = places[i];
    if (takes_inserted_separator(places, i, macro_table[row])) {
        place.row = static_cast<std::uint8_t>(row);
        place.begin = place.at;
        place.end = static_cast<std::uint32_t>(place.at + macros[place.macro].size());
        place.alone = true;
        return true;
    }
    // The macro itself is known to stand at place.at: only the bytes around it are compared.
    std::string_view before = row_contexts[row].before;
    std::string_view after = row_contexts[row].after;
    std::size_t macro_end = place.at + macros[place.macro].size();
    if (place.at < before.size() || !same_bytes(text.substr(place.at - before.size()), before)) return false;
    if (!same_bytes(text.substr(macro_end), after)) return false;
    std::size_t begin = place.at - before.size();
    std::size_t end = macro_end + after.size();
    if (i > 0 && has_row(places[i - 1]) && places[i - 1].end > begin) return false;
    if (i + 1 < places.size() && has_row(places[i + 1]) && places[i + 1].begin < end) return false;
    place.row = static_cast<std::uint8_t>(row);
    place.begin = static_cast<std::uint32_t>(begin);
    place.end = static_cast<std::uint32_t>(end);
    place.alone = false;
    return true;
}

// Whether no row but the macro's plain one can match at place: a pattern's text ahead of its
// macro ends with ",", " " or "<", and its text behind starts with ",", " " or ">".
bool stands_alone(std::string_view text, const MacroPlace& place) {
    std::size_t macro_end = place.at + macros[place.macro].size();
    char before = place.at > 0 ? text[place.at - 1] : '\0';
    char after = macro_end < text.size() ? text[macro_end] : '\0';
    return before != ',' && before != ' ' && before != '<' && after != ',' && after != ' ' && after != '>';
}

// Each macro's rows end with its plain row, the pattern that is the macro alone.
constexpr bool plain_rows_come_last() {
    for (std::size_t macro = 0; macro < std::size(macros); ++macro)
        if (macro_table[macro_rows[macro].end - 1].pattern != macros[macro]) return false;
    return true;
}
static_assert(plain_rows_come_last());

void take_plain_row(MacroPlace& place) {
    place.row = static_cast<std::uint8_t>(macro_rows[place.macro].end - 1);
    place.begin = place.at;
    place.end = static_cast<std::uint32_t>(place.at + macros[place.macro].size());
    place.alone = false;
}

// Whether only "," or ", " stands between the macros, which the rows of both could take.
bool separated_by_comma(std::string_view text, const MacroPlace& left, const MacroPlace& right) {
    std::size_t gap = left.at + macros[left.macro].size();
    std::size_t length = right.at - gap;
    return (length == 1 || length == 2) && text[gap] == ',' && (length == 1 || text[gap + 1] == ' ');
}

// The rows run in table order, each from left to right, and a match takes no byte an earlier
// one took. Only macros with "," or ", " between them can want the same bytes (a separator
// behind one and ahead of the next), so each run of such neighbours goes row by row on its
// own, and a macro alone takes its first row that matches. A row can also match a separator
// that an earlier row inserted: it puts the same separator back, so only a ", @MACRO" row
// matching one changes anything, by coming before the rows that would take the text after
// its macro.
void assign_rows(std::string_view text, std::vector<MacroPlace>& places) {
    for (std::size_t first = 0; first < places.size();) {
        std::size_t last = first;
        while (last + 1 < places.size() && separated_by_comma(text, places[last], places[last + 1])) ++last;
        if (first == last && stands_alone(text, places[first])) {
            take_plain_row(places[first]);
            ++first;
            continue;
        }
        RowRange rows = macro_rows[places[first].macro];
        for (std::size_t i = first + 1; i <= last; ++i) {
            rows.first = std::min(rows.first, macro_rows[places[i].macro].first);
            rows.end = std::max(rows.end, macro_rows[places[i].macro].end);
        }
        for (std::size_t row = rows.first; row < rows.end; ++row) {
            for (std::size_t i = first; i <= last; ++i) {
                RowRange own = macro_rows[places[i].macro];
                if (!has_row(places[i]) && row >= own.first && row < own.end) take_row(text, places, i, row);
            }
        }
        first = last + 1;
    }
}

// At count 0 every replacement but the count's is empty, and an emptied match could join the
// bytes around it into a new match. It cannot when the bytes on both sides of each emptied
// match are in no pattern; the copy is then the block with the matches replaced.
bool write_count_zero_from_places(std::string_view text, const std::vector<MacroPlace>& places,
                                  ByteWriter& out) {
    auto outside_patterns = [&](std::size_t at) {
        return at >= text.size() || !pattern_bytes[static_cast<unsigned char>(text[at])];
    };
    for (const MacroPlace& place : places) {
        if (macro_table[place.row].replacement == count_text) continue;
        if ((place.begin > 0 && !outside_patterns(place.begin - 1)) || !outside_patterns(place.end)) return false;
    }
    std::size_t position = 0;
    for (const MacroPlace& place : places) {
        write_bytes(out, text.substr(position, place.begin - position));
        if (macro_table[place.row].replacement == count_text) write_bytes(out, "0");
        position = place.end;
    }
    write_bytes(out, text.substr(position));
    return true;
}

// Writes the copy for count (above 0) straight from the block and its macros' rows.
void write_copy_from_places(std::string_view text, const std::vector<MacroPlace>& places,
                            const ParameterLists& lists, std::int32_t count, ByteWriter& writer) {
    char digits[16];
    char* digits_end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    std::string_view count_digits(digits, static_cast<std::size_t>(digits_end - digits));
    std::size_t position = 0;
    for (const MacroPlace& place : places) {
        const MacroRow& row = macro_table[place.row];
        write_bytes(writer, text.substr(position, place.begin - position));
        if (row.separator == separator_before && !place.alone) write_bytes(writer, ", ");
        write_generated(writer, lists, row.replacement, count, count_digits);
        if (row.separator == separator_after) write_bytes(writer, ", ");
        position = place.end;
    }
    write_bytes(writer, text.substr(position));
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

void write_count_zero(std::string_view block, const std::vector<MacroPlace>& places, ByteWriter& out) {
    if (write_count_zero_from_places(block, places, out)) return;
    std::string copy(block);
    expand_for_count_zero(copy);
    write_bytes(out, copy);
}

// Finds the row of each macro in block, unless the block is so large (a part that is one huge
// line) that its rows would need more memory than itself; it is then expanded row by row.
void find_rows(std::string_view block, ParameterListBlock& prepared) {
    prepared.text = block;
    prepared.places.clear();
    prepared.direct = block.size() > large_block_size;
    if (prepared.direct) return;
    find_macros(block, prepared.places);
    assign_rows(block, prepared.places);
    prepared.uses_lists = std::any_of(prepared.places.begin(), prepared.places.end(), [](const MacroPlace& place) {
        return macro_table[place.row].replacement != count_text;
    });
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
// joins the text around it into a new macro (count 0 can, and is checked for). So the rows
// are found once, and each copy is written from them.
ParameterListBlock prepare_parameter_list_block(std::string_view block, std::string& count_zero) {
    ParameterListBlock prepared;
    ByteWriter writer = start_writing(count_zero);
    prepare_parameter_list_block(block, writer, prepared);
    finish_writing(writer);
    return prepared;
}

void prepare_parameter_list_block(std::string_view block, ByteWriter& count_zero, ParameterListBlock& prepared) {
    find_rows(block, prepared);
    if (!prepared.direct) {
        write_count_zero(block, prepared.places, count_zero);
        return;
    }
    std::string copy(block);
    expand_for_count_zero(copy);
    write_bytes(count_zero, copy);
}

void write_parameter_list_copy(const ParameterListBlock& block, ParameterLists& lists, std::int32_t count,
                               ByteWriter& out) {
    if (block.direct) {
        std::string copy(block.text);
        expand_with_lists(copy, lists, count);
        write_bytes(out, copy);
        return;
    }
    if (block.uses_lists) extend_lists(lists, count);
    write_copy_from_places(block.text, block.places, lists, count, out);
}

void append_parameter_list_copy(const ParameterListBlock& block, ParameterLists& lists,
                                std::int32_t count, std::string& out) {
    ByteWriter writer = start_writing(out);
    write_parameter_list_copy(block, lists, count, writer);
    finish_writing(writer);
}

void write_parameter_list_copy_once(std::string_view block, ParameterLists& lists, std::int32_t count,
                                    ByteWriter& out, ParameterListBlock& work) {
    if (count == 0) {
        prepare_parameter_list_block(block, out, work);
        return;
    }
    find_rows(block, work);
    write_parameter_list_copy(work, lists, count, out);
}
