// Applying the 25 rows one by one, each a replace_all over the whole text, gives what these
// functions give in one pass, for these reasons:
//
// 1. A row matches only where its macro stands, and a replacement never holds "@". So the
//    macros of the text are found once, and each row can match only at one of them, with the
//    bytes its pattern wants ahead of the macro and behind it.
// 2. For every count above 0 no match takes in a byte of a generated text: those start with
//    "c", "P", "p", "t", "<" or a digit and end with a digit or ">", which no pattern has next
//    to its macro. The one exception is the separator ", " that a row puts beside its text: a
//    later ", @MACRO" row can match one put in ahead of its macro. It puts the same separator
//    back, so it changes nothing but which row its macro takes (take_row handles it).
// 3. No replacement above count 0 is empty, so none joins the bytes around it into a new
//    macro. Count 0 empties every replacement but the count's; rows_hold_for_count_zero tells
//    when no emptied match has a byte of any pattern next to it, and only then do the rows
//    found hold for count 0 too. Elsewhere the caller applies the rows one by one.
// 4. The rows run in table order, each from left to right, and a match takes no byte that an
//    earlier one took. Only macros with "," or ", " between them can want the same bytes (a
//    separator behind one and ahead of the next), so each run of such neighbours goes row by
//    row on its own, and a macro alone takes its first row that matches.
//
// Against the 25 rows applied one by one (median wall times, same output), bench/run's parlex
// rows: "dense" 1.19 s -> 0.049 s, "many blocks" 0.28 s -> 0.07 s, "wide 4 MB" 0.072 s -> 0.040 s.
#include "parameter_lists/row_matcher.h"

#include "parameter_lists/macro_table.h"
#include "text/text.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace argforge {

namespace {

// The macros, each followed in the table by the rows that replace it.
constexpr std::string_view macros[] = {"@NUM", "@CLASSARGS", "@SELARGS", "@FUNCARGS", "@INVOKEARGS"};

constexpr std::string_view macro_of(Generated kind) {
    switch (kind) {
    case Generated::count_text: return "@NUM";
    case Generated::template_header: case Generated::class_list: return "@CLASSARGS";
    case Generated::bracketed_selection: case Generated::selection_list: return "@SELARGS";
    case Generated::function_list: return "@FUNCARGS";
    case Generated::invocation_list: return "@INVOKEARGS";
    }
    return "";
}

struct RowRange {
    std::size_t first;
    std::size_t end;
};

constexpr RowRange rows_of(std::string_view macro) {
    RowRange range{macro_rows, 0};
    for (std::size_t row = 0; row < macro_rows; ++row) {
        if (macro_of(macro_table[row].replacement) != macro) continue;
        range.first = std::min(range.first, row);
        range.end = row + 1;
    }
    return range;
}

constexpr RowRange rows_of_macro[] = {rows_of(macros[0]), rows_of(macros[1]), rows_of(macros[2]),
                                      rows_of(macros[3]), rows_of(macros[4])};

// The bytes each row's pattern wants ahead of its macro and behind it.
struct RowContext {
    std::string_view before;
    std::string_view after;
};

constexpr std::array<RowContext, macro_rows> row_contexts = [] {
    std::array<RowContext, macro_rows> contexts{};
    for (std::size_t row = 0; row < macro_rows; ++row) {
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

// Each macro's rows end with its plain row, the pattern that is the macro alone.
constexpr bool plain_rows_come_last() {
    for (std::size_t macro = 0; macro < std::size(macros); ++macro)
        if (macro_table[rows_of_macro[macro].end - 1].pattern != macros[macro]) return false;
    return true;
}
static_assert(plain_rows_come_last());

bool has_row(const MacroPlace& place) {
    return place.row < macro_rows;
}

std::size_t macro_end(const MacroPlace& place) {
    return place.at + macros[place.macro].size();
}

void find_macros(std::string_view text, std::vector<MacroPlace>& places) {
    places.clear();
    for (std::size_t at = find_byte(text, '@', 0); at != std::string_view::npos; at = find_byte(text, '@', at + 1)) {
        if (at + 1 == text.size()) break;
        for (std::size_t macro = 0; macro < std::size(macros); ++macro) {
            // The first letter rules out all macros but one before any comparing.
            if (text[at + 1] != macros[macro][1] || text.substr(at, macros[macro].size()) != macros[macro]) continue;
            places.push_back({at, 0, 0, static_cast<std::uint8_t>(macro), static_cast<std::uint8_t>(macro_rows), false});
            break;
        }
    }
}

void give_row(MacroPlace& place, std::size_t row, std::size_t begin, std::size_t end, bool separator_put_back) {
    place.row = static_cast<std::uint8_t>(row);
    place.begin = begin;
    place.end = end;
    place.separator_put_back = separator_put_back;
}

// Whether row is a ", @MACRO" row and the previous macro's row put ", " just ahead of place.
bool takes_inserted_separator(const std::vector<MacroPlace>& places, std::size_t i, const MacroRow& row) {
    if (row.separator != Separator::before || row.pattern[1] != ' ' || i == 0) return false;
    const MacroPlace& previous = places[i - 1];
    return has_row(previous) && macro_table[previous.row].separator == Separator::after && previous.end == places[i].at;
}

// Gives places[i] the row when the row's pattern stands there in text and takes no byte that
// a neighbour's row took.
void take_row(std::string_view text, std::vector<MacroPlace>& places, std::size_t i, std::size_t row) {
    MacroPlace& place = places[i];
    if (takes_inserted_separator(places, i, macro_table[row])) {
        give_row(place, row, place.at, macro_end(place), true);
        return;
    }
    // The macro itself is known to stand at place.at: only the bytes around it are compared.
    std::string_view before = row_contexts[row].before;
    std::string_view after = row_contexts[row].after;
    if (place.at < before.size() || text.substr(place.at - before.size(), before.size()) != before) return;
    if (text.substr(macro_end(place), after.size()) != after) return;
    std::size_t begin = place.at - before.size();
    std::size_t end = macro_end(place) + after.size();
    if (i > 0 && has_row(places[i - 1]) && places[i - 1].end > begin) return;
    if (i + 1 < places.size() && has_row(places[i + 1]) && places[i + 1].begin < end) return;
    give_row(place, row, begin, end, false);
}

// Whether no row but the macro's plain one can match at place: a pattern's text ahead of its
// macro ends with ",", " " or "<", and its text behind starts with ",", " " or ">". Such a
// macro skips the row-by-row search (the block of the "wide 4 MB" parlex row at N = 10, not a row of
// bench/run itself: 0.13 s -> 0.08 s of CPU).
bool stands_alone(std::string_view text, const MacroPlace& place) {
    char before = place.at > 0 ? text[place.at - 1] : '\0';
    char after = macro_end(place) < text.size() ? text[macro_end(place)] : '\0';
    return before != ',' && before != ' ' && before != '<' && after != ',' && after != ' ' && after != '>';
}

// Whether only "," or ", " stands between the macros, which the rows of both could take.
bool separated_by_comma(std::string_view text, const MacroPlace& left, const MacroPlace& right) {
    std::size_t gap = macro_end(left);
    std::size_t length = right.at - gap;
    return (length == 1 || length == 2) && text[gap] == ',' && (length == 1 || text[gap + 1] == ' ');
}

void assign_rows(std::string_view text, std::vector<MacroPlace>& places) {
    for (std::size_t first = 0; first < places.size();) {
        std::size_t last = first;
        while (last + 1 < places.size() && separated_by_comma(text, places[last], places[last + 1])) ++last;
        if (first == last && stands_alone(text, places[first])) {
            MacroPlace& place = places[first++];
            give_row(place, rows_of_macro[place.macro].end - 1, place.at, macro_end(place), false);
            continue;
        }
        RowRange rows = rows_of_macro[places[first].macro];
        for (std::size_t i = first + 1; i <= last; ++i) {
            rows.first = std::min(rows.first, rows_of_macro[places[i].macro].first);
            rows.end = std::max(rows.end, rows_of_macro[places[i].macro].end);
        }
        for (std::size_t row = rows.first; row < rows.end; ++row) {
            for (std::size_t i = first; i <= last; ++i) {
                RowRange own = rows_of_macro[places[i].macro];
                if (!has_row(places[i]) && row >= own.first && row < own.end) take_row(text, places, i, row);
            }
        }
        first = last + 1;
    }
}

}  // namespace

void find_rows(std::string_view text, std::vector<MacroPlace>& places) {
    find_macros(text, places);
    assign_rows(text, places);
}

bool rows_hold_for_count_zero(std::string_view text, const std::vector<MacroPlace>& places) {
    auto outside_patterns = [&](std::size_t at) {
        return at >= text.size() || !pattern_bytes[static_cast<unsigned char>(text[at])];
    };
    for (const MacroPlace& place : places) {
        if (macro_table[place.row].replacement == Generated::count_text) continue;
        if ((place.begin > 0 && !outside_patterns(place.begin - 1)) || !outside_patterns(place.end)) return false;
    }
    return true;
}

}  // namespace argforge
