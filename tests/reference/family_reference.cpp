#include "reference/family_reference.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

// too_large is no fault of the template: the run asks for more than a test writes.
enum class Fault { none, syntax, overflow, division_by_zero, out_of_memory, too_large };

// What nests in an expression: open parentheses and unary operators in a run.
constexpr int deepest_nesting = 1000;

// No machine holds a list of this many items unless they and their separators are all empty.
constexpr std::uint64_t unheld_items = std::uint64_t{1} << 62;

// Beyond these the reference stops and says the run is too large to check: the list items of
// the whole run, its copies and its output bytes.
constexpr std::uint64_t written_items = std::uint64_t{1} << 16;
constexpr std::uint64_t written_copies = std::uint64_t{1} << 12;
constexpr std::size_t written_bytes = std::size_t{1} << 20;

// The names an expression may use where it stands, and their values.
struct Names {
    bool has_i = false;
    bool has_j = false;
    std::int64_t i = 0;
    std::int64_t n = 0;
    std::int64_t j = 0;
};

// ---- Expressions -------------------------------------------------------------------------

struct Reader {
    const std::string& text;
    const Names& names;
    std::size_t at = 0;
    Fault fault = Fault::none;
    int depth = 0;
};

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Only the first fault counts; it ends the expression.
std::int64_t fail(Reader& reader, Fault fault) {
    if (reader.fault == Fault::none) reader.fault = fault;
    return 0;
}

void skip_white(Reader& reader) {
    while (reader.at < reader.text.size() && is_white(reader.text[reader.at])) ++reader.at;
}

bool take(Reader& reader, const std::string& symbol) {
    skip_white(reader);
    if (reader.text.compare(reader.at, symbol.size(), symbol) != 0) return false;
    reader.at += symbol.size();
    return true;
}

std::int64_t add(Reader& reader, std::int64_t a, std::int64_t b) {
    if ((b > 0 && a > largest - b) || (b < 0 && a < smallest - b)) return fail(reader, Fault::overflow);
    return a + b;
}

std::int64_t subtract(Reader& reader, std::int64_t a, std::int64_t b) {
    if ((b < 0 && a > largest + b) || (b > 0 && a < smallest + b)) return fail(reader, Fault::overflow);
    return a - b;
}

std::int64_t multiply(Reader& reader, std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return 0;
    // Each bound is a quotient, so the test itself cannot leave the range; C's division
    // rounds toward zero, which is the right rounding for each of the four sign cases.
    bool fits;
    if (a > 0) fits = b > 0 ? a <= largest / b : b >= smallest / a;
    else fits = b > 0 ? a >= smallest / b : a >= largest / b;
    if (!fits) return fail(reader, Fault::overflow);
    return a * b;
}

std::int64_t divide(Reader& reader, std::int64_t a, std::int64_t b, bool remainder) {
    if (b == 0) return fail(reader, Fault::division_by_zero);
    // The remainder is 0 here, but the rule names both as overflow.
    if (a == smallest && b == -1) return fail(reader, Fault::overflow);
    return remainder ? a % b : a / b;
}

std::int64_t negate(Reader& reader, std::int64_t a) {
    if (a == smallest) return fail(reader, Fault::overflow);
    return -a;
}

// Each level takes live: false parses without working anything out, for a syntax check or a
// side that && or || skips; such a side raises no fault of value.
std::int64_t read_or(Reader& reader, bool live);

std::int64_t read_literal(Reader& reader, bool live) {
    std::int64_t value = 0;
    bool too_large = false;
    while (reader.at < reader.text.size() && is_digit(reader.text[reader.at])) {
        int digit = reader.text[reader.at] - '0';
        if (value > (largest - digit) / 10) too_large = true;
        else value = value * 10 + digit;
        ++reader.at;
    }
    // A literal too large is a fault of value: it counts only where it is worked out.
    if (too_large && live) return fail(reader, Fault::overflow);
    return value;
}

std::int64_t read_name(Reader& reader) {
    std::size_t start = reader.at;
    while (reader.at < reader.text.size() &&
           (is_letter(reader.text[reader.at]) || is_digit(reader.text[reader.at])))
        ++reader.at;
    std::string name = reader.text.substr(start, reader.at - start);
    if (name == "N") return reader.names.n;
    if (name == "i" && reader.names.has_i) return reader.names.i;
    if (name == "j" && reader.names.has_j) return reader.names.j;
    return fail(reader, Fault::syntax);
}

// One more level of nesting; false, with the fault, past the deepest.
bool enter(Reader& reader) {
    if (++reader.depth <= deepest_nesting) return true;
    fail(reader, Fault::syntax);
    return false;
}

std::int64_t read_primary(Reader& reader, bool live) {
    skip_white(reader);
    if (reader.at == reader.text.size()) return fail(reader, Fault::syntax);
    char c = reader.text[reader.at];
    if (c == '(') {
        ++reader.at;
        if (!enter(reader)) return 0;
        std::int64_t value = read_or(reader, live);
        --reader.depth;
        if (!take(reader, ")")) return fail(reader, Fault::syntax);
        return value;
    }
    if (is_digit(c)) return read_literal(reader, live);
    if (is_letter(c)) return read_name(reader);
    return fail(reader, Fault::syntax);
}

std::int64_t read_unary(Reader& reader, bool live) {
    // After the first fault nothing more is read, so no text nests the reading deeper.
    if (reader.fault != Fault::none) return 0;
    bool minus = take(reader, "-");
    if (!minus && !take(reader, "!")) return read_primary(reader, live);
    if (!enter(reader)) return 0;
    std::int64_t value = read_unary(reader, live);
    --reader.depth;
    if (minus) return live ? negate(reader, value) : 0;
    return value == 0 ? 1 : 0;
}

std::int64_t read_product(Reader& reader, bool live) {
    std::int64_t value = read_unary(reader, live);
    for (;;) {
        if (take(reader, "*")) {
            std::int64_t right = read_unary(reader, live);
            value = live ? multiply(reader, value, right) : 0;
        } else if (take(reader, "/")) {
            std::int64_t right = read_unary(reader, live);
            value = live ? divide(reader, value, right, false) : 0;
        } else if (take(reader, "%")) {
            std::int64_t right = read_unary(reader, live);
            value = live ? divide(reader, value, right, true) : 0;
        } else {
            return value;
        }
    }
}

std::int64_t read_sum(Reader& reader, bool live) {
    std::int64_t value = read_product(reader, live);
    for (;;) {
        if (take(reader, "+")) {
            std::int64_t right = read_product(reader, live);
            value = live ? add(reader, value, right) : 0;
        } else if (take(reader, "-")) {
            std::int64_t right = read_product(reader, live);
            value = live ? subtract(reader, value, right) : 0;
        } else {
            return value;
        }
    }
}

std::int64_t read_order(Reader& reader, bool live) {
    std::int64_t value = read_sum(reader, live);
    for (;;) {
        // The two-byte symbols first, so that "<=" is not read as "<" and a stray "=".
        if (take(reader, "<=")) value = value <= read_sum(reader, live) ? 1 : 0;
        else if (take(reader, ">=")) value = value >= read_sum(reader, live) ? 1 : 0;
        else if (take(reader, "<")) value = value < read_sum(reader, live) ? 1 : 0;
        else if (take(reader, ">")) value = value > read_sum(reader, live) ? 1 : 0;
        else return value;
    }
}

std::int64_t read_equality(Reader& reader, bool live) {
    std::int64_t value = read_order(reader, live);
    for (;;) {
        if (take(reader, "==")) value = value == read_order(reader, live) ? 1 : 0;
        else if (take(reader, "!=")) value = value != read_order(reader, live) ? 1 : 0;
        else return value;
    }
}

std::int64_t read_and(Reader& reader, bool live) {
    std::int64_t value = read_equality(reader, live);
    while (take(reader, "&&")) {
        bool needed = live && value != 0;
        std::int64_t right = read_equality(reader, needed);
        value = needed ? (right != 0 ? 1 : 0) : 0;
    }
    return value;
}

std::int64_t read_or(Reader& reader, bool live) {
    std::int64_t value = read_and(reader, live);
    while (take(reader, "||")) {
        bool needed = live && value == 0;
        std::int64_t right = read_and(reader, needed);
        value = needed ? (right != 0 ? 1 : 0) : 1;
    }
    return value;
}

// With live false only the syntax is checked and value is left alone.
Fault read_expression(const std::string& text, const Names& names, bool live, std::int64_t& value) {
    Reader reader{text, names};
    std::int64_t result = read_or(reader, live);
    skip_white(reader);
    if (reader.at != text.size()) fail(reader, Fault::syntax);
    if (reader.fault == Fault::none && live) value = result;
    return reader.fault;
}

bool syntax_holds(const std::string& text, const Names& names) {
    std::int64_t ignored = 0;
    return read_expression(text, names, false, ignored) == Fault::none;
}

// ---- Tokens ------------------------------------------------------------------------------

Names copy_names() {
    Names names;
    names.has_i = true;
    return names;
}

Names item_names() {
    Names names;
    names.has_i = true;
    names.has_j = true;
    return names;
}

std::string value_message(Fault fault, const std::string& token) {
    if (fault == Fault::out_of_memory) return "Out of memory.\n";
    if (fault == Fault::division_by_zero) return "Division by zero in @" + token + "@\n";
    return "Overflow in @" + token + "@\n";
}

std::string bad_expression(const std::string& token) { return "Bad expression in @" + token + "@\n"; }

// FROM and TO of a range text that holds exactly one "..".
bool split_range(const std::string& range, std::string& from, std::string& to) {
    std::size_t dots = range.find("..");
    if (dots == std::string::npos || range.find("..", dots + 2) != std::string::npos) return false;
    from = range.substr(0, dots);
    to = range.substr(dots + 2);
    return true;
}

// Inside a token's text, read left to right, "%%" is a pair taken first, then "%@", then "%{",
// which runs to the first "}" after it, or to the end of the text when none follows. Each
// function below walks a text by these pairs.
bool is_pair(const std::string& text, std::size_t at, const char* pair) { return text.compare(at, 2, pair) == 0; }

std::size_t end_of_value(const std::string& text, std::size_t open) {
    std::size_t close = text.find('}', open + 2);
    return close == std::string::npos ? text.size() : close + 1;
}

bool holds_pair(const std::string& text, const char* pair) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (is_pair(text, at, pair)) return true;
        if (is_pair(text, at, "%%") || is_pair(text, at, "%@")) at += 2;
        else ++at;
    }
    return false;
}

// Splits at the last "|" outside "%{...}"; without such a "|" the second part is empty.
void split_at_last_bar(const std::string& text, std::string& first, std::string& second) {
    std::size_t bar = std::string::npos;
    std::size_t at = 0;
    while (at < text.size()) {
        if (is_pair(text, at, "%%") || is_pair(text, at, "%@")) {
            at += 2;
        } else if (is_pair(text, at, "%{")) {
            at = end_of_value(text, at);
        } else {
            if (text[at] == '|') bar = at;
            ++at;
        }
    }
    first = bar == std::string::npos ? text : text.substr(0, bar);
    second = bar == std::string::npos ? "" : text.substr(bar + 1);
}

// How a piece of token text is written: "%@" is always "@"; "%%" is j in an item and two
// bytes elsewhere; "%{EXPR}" is a value in an item or an inline condition's branch and text in
// a separator.
enum class TextKind { item, branch, separator };

// The text written for names; with live false only the syntax is checked.
Fault write_text(const std::string& text, TextKind kind, const Names& names, bool live, std::string& out) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (is_pair(text, at, "%%")) {
            out += kind == TextKind::item ? std::to_string(names.j) : "%%";
            at += 2;
        } else if (is_pair(text, at, "%@")) {
            out += '@';
            at += 2;
        } else if (is_pair(text, at, "%{") && kind != TextKind::separator) {
            std::size_t close = text.find('}', at + 2);
            if (close == std::string::npos) return Fault::syntax;
            std::int64_t value = 0;
            Fault fault = read_expression(text.substr(at + 2, close - at - 2), names, live, value);
            if (fault != Fault::none) return fault;
            out += std::to_string(value);
            at = close + 1;
        } else {
            out += text[at];
            ++at;
        }
    }
    return Fault::none;
}

bool text_syntax_holds(const std::string& text, TextKind kind) {
    std::string ignored;
    return write_text(text, kind, kind == TextKind::item ? item_names() : copy_names(), false, ignored) == Fault::none;
}

bool is_ranged_list(const std::string& token) {
    if (token.empty() || token[0] != '[') return false;
    std::size_t close = token.find(']');
    return close != std::string::npos && token.substr(1, close - 1).find("..") != std::string::npos;
}

bool is_region_token(const std::string& token) {
    return token == "ELSE" || token == "ENDIF" || token.rfind("IF ", 0) == 0;
}

bool is_line_condition(const std::string& token) {
    return !token.empty() && token[0] == '?' && token.find(':') == std::string::npos;
}

// The message of the token's syntax fault, or empty when it has none.
std::string token_syntax_message(const std::string& token, bool at_line_start) {
    if (token.empty()) return "";
    if (token[0] == '$') {
        std::string ignored;
        return reference_number_token(token, 0, ignored) ? "" : "Bad operand in @" + token + "@\n";
    }
    if (token[0] == '=') return syntax_holds(token.substr(1), copy_names()) ? "" : bad_expression(token);
    if (token[0] == '?') {
        std::size_t colon = token.find(':');
        if (colon != std::string::npos) {
            std::string then_text, else_text;
            split_at_last_bar(token.substr(colon + 1), then_text, else_text);
            bool holds = syntax_holds(token.substr(1, colon - 1), copy_names()) &&
                         text_syntax_holds(then_text, TextKind::branch) &&
                         text_syntax_holds(else_text, TextKind::branch);
            return holds ? "" : bad_expression(token);
        }
        // Where the token stands is its form, so it is judged before what it holds.
        if (!at_line_start)
            return "Line condition @" + token + "@ must begin its line; inline, write @?EXPR:THEN|ELSE@.\n";
        return syntax_holds(token.substr(1), copy_names()) ? "" : bad_expression(token);
    }
    std::string item, separator;
    if (is_ranged_list(token)) {
        std::size_t close = token.find(']');
        std::string from, to;
        if (!split_range(token.substr(1, close - 1), from, to) || !syntax_holds(from, copy_names()) ||
            !syntax_holds(to, copy_names()))
            return bad_expression(token);
        split_at_last_bar(token.substr(close + 1), item, separator);
        return text_syntax_holds(item, TextKind::item) ? "" : bad_expression(token);
    }
    if (is_region_token(token)) return "Region token @" + token + "@ must stand alone on its line.\n";
    split_at_last_bar(token, item, separator);
    return text_syntax_holds(item, TextKind::item) ? "" : bad_expression(token);
}

// A list of the items from..to: out_of_memory when no machine holds it, too_large when the
// run's items_left cannot pay for it. The item count is to - from + 1 in exact arithmetic,
// which reaches 2^64: count - 1 is what fits in 64 bits.
Fault list_length_fault(std::int64_t from, std::int64_t to, std::uint64_t& items_left) {
    if (to < from) return Fault::none;
    std::uint64_t last_offset = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
    if (last_offset >= unheld_items - 1) return Fault::out_of_memory;
    if (last_offset >= items_left) return Fault::too_large;
    items_left -= last_offset + 1;
    return Fault::none;
}

// The items for j = from..to with the separator between them; the list's length is judged
// before any item is written.
Fault write_items(const std::string& item, const std::string& separator, std::int64_t from, std::int64_t to,
                  const Names& names, std::uint64_t& items_left, std::string& out) {
    // Empty items between empty separators write nothing, however many there are: such a
    // list is held whatever its length.
    if (item.empty() && separator.empty()) return Fault::none;
    Fault fault = list_length_fault(from, to, items_left);
    if (fault != Fault::none || to < from) return fault;
    for (std::int64_t j = from;; ++j) {
        if (j != from) fault = write_text(separator, TextKind::separator, names, true, out);
        Names with_j = names;
        with_j.has_j = true;
        with_j.j = j;
        if (fault == Fault::none) fault = write_text(item, TextKind::item, with_j, true, out);
        if (fault != Fault::none) return fault;
        if (out.size() > written_bytes) return Fault::too_large;
        if (j == to) return Fault::none;
    }
}

bool fits_in_32_bits(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// The text of a token other than a line condition, whose syntax holds, in the copy for names.i.
Fault expand_token(const std::string& token, const Names& names, std::uint64_t& items_left, std::string& out) {
    if (token.empty()) {
        out += "@";
        return Fault::none;
    }
    if (token[0] == '$') {
        // iter's token is a 32-bit count's: i + K and i * K wrap to 32 bits, but a count
        // beyond them is a fault, not its low 32 bits.
        if (!fits_in_32_bits(names.i)) return Fault::overflow;
        std::string text;
        reference_number_token(token, static_cast<std::int32_t>(names.i), text);
        out += text;
        return Fault::none;
    }
    std::int64_t value = 0;
    if (token[0] == '=') {
        Fault fault = read_expression(token.substr(1), names, true, value);
        if (fault == Fault::none) out += std::to_string(value);
        return fault;
    }
    if (token[0] == '?') {
        std::size_t colon = token.find(':');
        Fault fault = read_expression(token.substr(1, colon - 1), names, true, value);
        if (fault != Fault::none) return fault;
        std::string then_text, else_text;
        split_at_last_bar(token.substr(colon + 1), then_text, else_text);
        return write_text(value != 0 ? then_text : else_text, TextKind::branch, names, true, out);
    }
    std::string item, separator;
    if (is_ranged_list(token)) {
        std::size_t close = token.find(']');
        std::string from_text, to_text;
        split_range(token.substr(1, close - 1), from_text, to_text);
        std::int64_t from = 0, to = 0;
        Fault fault = read_expression(from_text, names, true, from);
        if (fault == Fault::none) fault = read_expression(to_text, names, true, to);
        if (fault != Fault::none) return fault;
        split_at_last_bar(token.substr(close + 1), item, separator);
        return write_items(item, separator, from, to, names, items_left, out);
    }
    // iter's list, and one holding "%{...}": numbered items for j = 1..i; an item that is
    // neither is written once where i > 0.
    split_at_last_bar(token, item, separator);
    if (holds_pair(item, "%%") || holds_pair(item, "%{"))
        return write_items(item, separator, 1, names.i, names, items_left, out);
    if (names.i > 0) return write_text(item, TextKind::item, names, true, out);
    return Fault::none;
}

// ---- Blocks ------------------------------------------------------------------------------

struct Piece {
    enum class Kind { text, token, line_condition };
    Kind kind = Kind::text;
    std::string text;            // the bytes, or the token's text between its two "@"
    std::vector<Piece> content;  // a line condition's rest of the line, line end included
};

struct Section {
    bool is_region = false;
    std::vector<Piece> pieces;    // a stretch of text between region lines
    std::string line;             // a region's @IF line without a final CR
    std::vector<Section> kept;       // written where the @IF expression holds
    std::vector<Section> otherwise;  // the @ELSE@ section
};

struct Failure {
    std::size_t place;
    std::string message;
    bool unmatched = false;  // an unmatched region line, reported only when nothing else is
};

std::string without_cr(const std::string& line) {
    if (!line.empty() && line.back() == '\r') return line.substr(0, line.size() - 1);
    return line;
}

Piece text_piece(const std::string& text) {
    Piece piece;
    piece.text = text;
    return piece;
}

// A line condition keeps what follows it up to and including the first line end outside a
// token; the "@" pairs of the stretch are already matched, so a line end inside a token is
// never seen here.
std::vector<Piece> group_line_conditions(std::vector<Piece> pieces) {
    std::vector<Piece> grouped;
    std::size_t next = 0;
    while (next < pieces.size()) {
        Piece piece = pieces[next++];
        if (piece.kind != Piece::Kind::token || !is_line_condition(piece.text)) {
            grouped.push_back(piece);
            continue;
        }
        piece.kind = Piece::Kind::line_condition;
        while (next < pieces.size()) {
            Piece& following = pieces[next];
            std::size_t line_end = following.kind == Piece::Kind::text ? following.text.find('\n') : std::string::npos;
            if (line_end == std::string::npos) {
                piece.content.push_back(following);
                ++next;
                continue;
            }
            piece.content.push_back(text_piece(following.text.substr(0, line_end + 1)));
            following.text = following.text.substr(line_end + 1);
            break;
        }
        grouped.push_back(piece);
    }
    return grouped;
}

// The "@" that closes the token opened at open: the next "@" that is not the second byte of a
// "%%" or "%@" pair read left to right from the token's first byte; npos without one.
std::size_t closing_at(const std::string& stretch, std::size_t open) {
    std::size_t at = open + 1;
    while (at < stretch.size()) {
        if (is_pair(stretch, at, "%%") || is_pair(stretch, at, "%@")) at += 2;
        else if (stretch[at] == '@') return at;
        else ++at;
    }
    return std::string::npos;
}

// The pieces of one stretch of whole lines between region lines; start is its place in the
// block, for ordering its faults among the others.
std::vector<Piece> read_stretch(const std::string& stretch, std::size_t start, std::vector<Failure>& failures) {
    std::vector<Piece> pieces;
    std::size_t at = 0;
    for (;;) {
        std::size_t open = stretch.find('@', at);
        pieces.push_back(text_piece(stretch.substr(at, open == std::string::npos ? std::string::npos : open - at)));
        if (open == std::string::npos) break;
        std::size_t close = closing_at(stretch, open);
        if (close == std::string::npos) {
            failures.push_back({start + open, "No ending @"});
            break;
        }
        Piece token;
        token.kind = Piece::Kind::token;
        token.text = stretch.substr(open + 1, close - open - 1);
        // A stretch begins at a line start of the block, so its own line starts are the block's.
        bool at_line_start = open == 0 || stretch[open - 1] == '\n';
        std::string message = token_syntax_message(token.text, at_line_start);
        if (!message.empty()) failures.push_back({start + open, message});
        pieces.push_back(token);
        at = close + 1;
    }
    return group_line_conditions(pieces);
}

// ---- Marker and region lines -------------------------------------------------------------

// A line here is its bytes without the line end; a CR right before the line end is part of no
// marker or region line, and the lines below take it off before they compare.

bool is_start_marker_text(const std::string& text) { return text == "@VARARGS@" || text.rfind("@VARARGS ", 0) == 0; }

enum class LineKind { text, if_line, else_line, endif_line };

// A region line is exactly one of the three forms; an @IF line holds no "@" but its two.
LineKind line_kind(const std::string& text) {
    if (text == "@ELSE@") return LineKind::else_line;
    if (text == "@ENDIF@") return LineKind::endif_line;
    if (text.size() >= 5 && text.rfind("@IF ", 0) == 0 && text.find('@', 1) == text.size() - 1)
        return LineKind::if_line;
    return LineKind::text;
}

bool is_marker_or_region_text(const std::string& text) {
    return is_start_marker_text(text) || text == "@ENDARGS@" || line_kind(text) != LineKind::text;
}

std::string without_blanks_around(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// A near miss is a line with blanks or tabs at its ends that would be a marker or region line
// without them: a line that begins with "@VARARGS " and ends in a blank is one too, though it
// is a start marker as it stands, since the blank is what is wrong with it.
enum class NearMiss { none, marker, region_line };

NearMiss near_miss(const std::string& line) {
    std::string text = without_cr(line);
    std::string bare = without_blanks_around(text);
    if (bare == text || !is_marker_or_region_text(bare)) return NearMiss::none;
    return line_kind(bare) == LineKind::text ? NearMiss::marker : NearMiss::region_line;
}

std::string blanks_around(const std::string& line) {
    return "Blanks around marker line \"" + without_cr(line) + "\".\n";
}

// ---- Parsing a block ---------------------------------------------------------------------

struct OpenRegion {
    Section region;
    bool in_else = false;
    std::size_t place = 0;
};

std::vector<Section>& current_sections(std::vector<Section>& sections, std::vector<OpenRegion>& open) {
    if (open.empty()) return sections;
    return open.back().in_else ? open.back().region.otherwise : open.back().region.kept;
}

void end_stretch(std::string& stretch, std::size_t start, std::vector<Section>& sections, std::vector<OpenRegion>& open,
                 std::vector<Failure>& failures) {
    if (stretch.empty()) return;
    Section section;
    section.pieces = read_stretch(stretch, start, failures);
    current_sections(sections, open).push_back(section);
    stretch.clear();
}

Failure unmatched(const std::string& line, std::size_t place) {
    return {place, "Unmatched region line \"" + line + "\".\n", true};
}

// The failure reported: the first in text order, an unmatched region line only when the block
// has no other.
const Failure& reported(const std::vector<Failure>& failures) {
    const Failure* first = &failures.front();
    for (const Failure& failure : failures) {
        bool before = failure.unmatched == first->unmatched ? failure.place < first->place : first->unmatched;
        if (before) first = &failure;
    }
    return *first;
}

// Parses the whole block before any copy; on a syntax fault gives the one reported.
bool parse_block(const std::string& block, std::vector<Section>& sections, std::string& message) {
    std::vector<Failure> failures;
    std::vector<OpenRegion> open;
    std::string stretch;
    std::size_t stretch_start = 0;
    std::size_t place = 0;
    while (place < block.size()) {
        // Every line of a block text ends in a line end.
        std::size_t line_end = block.find('\n', place);
        std::string line = block.substr(place, line_end - place);
        LineKind kind = line_kind(without_cr(line));
        if (kind == LineKind::text && near_miss(line) == NearMiss::none) {
            if (stretch.empty()) stretch_start = place;
            stretch += block.substr(place, line_end + 1 - place);
            place = line_end + 1;
            continue;
        }
        // No token runs across a region line or a near miss of one.
        end_stretch(stretch, stretch_start, sections, open, failures);
        line = without_cr(line);
        if (kind == LineKind::text) {
            // Near misses of markers ended the search for the end marker, so this is one of a
            // region line.
            failures.push_back({place, blanks_around(line)});
        } else if (kind == LineKind::if_line) {
            if (!syntax_holds(line.substr(4, line.size() - 5), copy_names()))
                failures.push_back({place, bad_expression(line.substr(1, line.size() - 2))});
            OpenRegion region;
            region.region.is_region = true;
            region.region.line = line;
            region.place = place;
            open.push_back(region);
        } else if (kind == LineKind::else_line) {
            // A line left unmatched is left out, so the lines after it pair as though it were
            // not there; a second @ELSE@ is an error in text order like any other.
            if (open.empty()) failures.push_back(unmatched(line, place));
            else if (open.back().in_else) failures.push_back({place, unmatched(line, place).message});
            else open.back().in_else = true;
        } else {
            if (open.empty()) {
                failures.push_back(unmatched(line, place));
            } else {
                Section region = open.back().region;
                open.pop_back();
                current_sections(sections, open).push_back(region);
            }
        }
        place = line_end + 1;
    }
    end_stretch(stretch, stretch_start, sections, open, failures);
    for (const OpenRegion& region : open) failures.push_back(unmatched(region.region.line, region.place));
    if (failures.empty()) return true;
    message = reported(failures).message;
    return false;
}

// ---- Writing a copy ----------------------------------------------------------------------

// On a fault other than too_large, message holds what the run says.
Fault write_pieces(const std::vector<Piece>& pieces, const Names& names, std::uint64_t& items_left, std::string& copy,
                   std::string& message) {
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::text) {
            copy += piece.text;
            continue;
        }
        Fault fault = Fault::none;
        std::int64_t holds = 0;
        if (piece.kind == Piece::Kind::token) fault = expand_token(piece.text, names, items_left, copy);
        else fault = read_expression(piece.text.substr(1), names, true, holds);
        if (fault != Fault::none) {
            message = value_message(fault, piece.text);
            return fault;
        }
        if (holds != 0) fault = write_pieces(piece.content, names, items_left, copy, message);
        if (fault != Fault::none) return fault;
    }
    return Fault::none;
}

Fault write_sections(const std::vector<Section>& sections, const Names& names, std::uint64_t& items_left,
                     std::string& copy, std::string& message) {
    for (const Section& section : sections) {
        Fault fault = Fault::none;
        if (!section.is_region) {
            fault = write_pieces(section.pieces, names, items_left, copy, message);
            if (fault != Fault::none) return fault;
            continue;
        }
        std::int64_t holds = 0;
        fault = read_expression(section.line.substr(4, section.line.size() - 5), names, true, holds);
        if (fault != Fault::none) {
            message = value_message(fault, section.line.substr(1, section.line.size() - 2));
            return fault;
        }
        fault = write_sections(holds != 0 ? section.kept : section.otherwise, names, items_left, copy, message);
        if (fault != Fault::none) return fault;
    }
    return Fault::none;
}

// ---- The run -----------------------------------------------------------------------------

// k line ends give k + 1 lines, without their line ends.
std::vector<std::string> lines_of(const std::string& input) {
    std::vector<std::string> lines(1);
    for (char c : input) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// The counts a start marker line asks for: all its syntax, then its values.
bool block_counts(const std::string& line, std::int32_t count_limit, std::int64_t& from, std::int64_t& to,
                  std::string& message) {
    std::string shown = without_cr(line);
    if (shown == "@VARARGS@") {
        from = 0;
        to = count_limit;
        return true;
    }
    message = "Bad start marker \"" + shown + "\".\n";
    if (shown.size() < 10 || shown.back() != '@') return false;
    Names names;
    names.n = count_limit;
    std::string from_text, to_text;
    if (!split_range(shown.substr(9, shown.size() - 10), from_text, to_text) || !syntax_holds(from_text, names) ||
        !syntax_holds(to_text, names))
        return false;
    Fault fault = read_expression(from_text, names, true, from);
    if (fault == Fault::none) fault = read_expression(to_text, names, true, to);
    if (fault == Fault::none) return true;
    message = value_message(fault, shown.substr(1, shown.size() - 2));
    return false;
}

ReferenceRun failed(ReferenceRun run, const std::string& message) {
    run.messages += message;
    run.status = 1;
    return run;
}

ReferenceRun too_large(ReferenceRun run) {
    run.too_large = true;
    return run;
}

}  // namespace

ReferenceRun reference_family_run(const std::string& input, std::int32_t count_limit) {
    ReferenceRun run;
    std::vector<std::string> lines = lines_of(input);
    std::size_t next = 0;
    bool exhausted = false;
    std::uint64_t items_left = written_items;
    std::uint64_t copies_left = written_copies;
    while (!exhausted) {
        std::string line = lines[next++];
        exhausted = next == lines.size();
        if (near_miss(line) != NearMiss::none) return failed(run, blanks_around(line));
        if (!is_start_marker_text(without_cr(line))) {
            run.output += line + "\n";
            continue;
        }
        std::int64_t from = 0, to = 0;
        std::string message;
        if (!block_counts(line, count_limit, from, to, message)) return failed(run, message);
        std::string block;
        for (;;) {
            if (exhausted) return failed(run, "No matching @ENDARGS@ !\n");
            line = lines[next++];
            exhausted = next == lines.size();
            if (without_cr(line) == "@ENDARGS@") break;
            if (near_miss(line) == NearMiss::marker) return failed(run, blanks_around(line));
            if (is_start_marker_text(without_cr(line)))
                return failed(run, "Start marker inside a block \"" + without_cr(line) + "\".\n");
            block += line + "\n";
        }
        std::vector<Section> sections;
        if (!parse_block(block, sections, message)) return failed(run, message);
        if (to < from) continue;
        if (static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from) >= copies_left) return too_large(run);
        copies_left -= static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from) + 1;
        for (std::int64_t i = from;; ++i) {
            Names names = copy_names();
            names.i = i;
            names.n = count_limit;
            std::string copy;
            Fault fault = write_sections(sections, names, items_left, copy, message);
            if (fault == Fault::too_large) return too_large(run);
            if (fault != Fault::none) return failed(run, message);
            run.output += copy;
            if (run.output.size() > written_bytes) return too_large(run);
            if (i == to) break;
        }
    }
    return run;
}
