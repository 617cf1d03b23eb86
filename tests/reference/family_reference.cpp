#include "reference/family_reference.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

enum class Fault { none, syntax, overflow, division_by_zero };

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

std::int64_t read_primary(Reader& reader, bool live) {
    skip_white(reader);
    if (reader.at == reader.text.size()) return fail(reader, Fault::syntax);
    char c = reader.text[reader.at];
    if (c == '(') {
        ++reader.at;
        std::int64_t value = read_or(reader, live);
        if (!take(reader, ")")) return fail(reader, Fault::syntax);
        return value;
    }
    if (is_digit(c)) return read_literal(reader, live);
    if (is_letter(c)) return read_name(reader);
    return fail(reader, Fault::syntax);
}

std::int64_t read_unary(Reader& reader, bool live) {
    if (take(reader, "-")) {
        std::int64_t value = read_unary(reader, live);
        return live ? negate(reader, value) : 0;
    }
    if (take(reader, "!")) {
        std::int64_t value = read_unary(reader, live);
        return value == 0 ? 1 : 0;
    }
    return read_primary(reader, live);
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

// Scanning left to right, "%%" is a pair taken before "%{", and "%{" runs to the first "}"
// after it, or to the end of the text when none follows.
std::size_t end_of_item_expression(const std::string& text, std::size_t open) {
    std::size_t close = text.find('}', open + 2);
    return close == std::string::npos ? text.size() : close + 1;
}

bool holds_item_expression(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 2, "%%") == 0) at += 2;
        else if (text.compare(at, 2, "%{") == 0) return true;
        else ++at;
    }
    return false;
}

// Splits at the last "|" outside "%{...}"; without such a "|" the separator is empty. For a
// text without "%{" this is the split at the last "|".
void split_list(const std::string& text, std::string& item, std::string& separator) {
    std::size_t bar = std::string::npos;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 2, "%%") == 0) {
            at += 2;
        } else if (text.compare(at, 2, "%{") == 0) {
            at = end_of_item_expression(text, at);
        } else {
            if (text[at] == '|') bar = at;
            ++at;
        }
    }
    item = bar == std::string::npos ? text : text.substr(0, bar);
    separator = bar == std::string::npos ? "" : text.substr(bar + 1);
}

// One item for names.j: "%%" is j and "%{EXPR}" the expression's value. With live false only
// the syntax is checked.
Fault write_item(const std::string& item, const Names& names, bool live, std::string& out) {
    std::size_t at = 0;
    while (at < item.size()) {
        if (item.compare(at, 2, "%%") == 0) {
            out += std::to_string(names.j);
            at += 2;
        } else if (item.compare(at, 2, "%{") == 0) {
            std::size_t close = item.find('}', at + 2);
            if (close == std::string::npos) return Fault::syntax;
            std::int64_t value = 0;
            Fault fault = read_expression(item.substr(at + 2, close - at - 2), names, live, value);
            if (fault != Fault::none) return fault;
            out += std::to_string(value);
            at = close + 1;
        } else {
            out += item[at];
            ++at;
        }
    }
    return Fault::none;
}

bool item_syntax_holds(const std::string& item) {
    std::string ignored;
    return write_item(item, item_names(), false, ignored) == Fault::none;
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
        if (colon != std::string::npos)
            return syntax_holds(token.substr(1, colon - 1), copy_names()) ? "" : bad_expression(token);
        // Where the token stands is its form, so it is judged before what it holds.
        if (!at_line_start)
            return "Line condition @" + token + "@ must begin its line; inline, write @?EXPR:THEN|ELSE@.\n";
        return syntax_holds(token.substr(1), copy_names()) ? "" : bad_expression(token);
    }
    if (is_ranged_list(token)) {
        std::size_t close = token.find(']');
        std::string from, to, item, separator;
        if (!split_range(token.substr(1, close - 1), from, to) || !syntax_holds(from, copy_names()) ||
            !syntax_holds(to, copy_names()))
            return bad_expression(token);
        split_list(token.substr(close + 1), item, separator);
        return item_syntax_holds(item) ? "" : bad_expression(token);
    }
    if (is_region_token(token)) return "Region token @" + token + "@ must stand alone on its line.\n";
    std::string item, separator;
    split_list(token, item, separator);
    if (holds_item_expression(item) && !item_syntax_holds(item)) return bad_expression(token);
    return "";
}

std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// iter's list rules, over a count that may lie beyond 32 bits.
std::string iter_list(const std::string& item, const std::string& separator, std::int64_t count) {
    if (item.find("%%") == std::string::npos) return count > 0 ? item : "";
    std::string text;
    for (std::int64_t j = 1; j <= count; ++j) {
        std::string numbered = item;
        reference_replace_all(numbered, "%%", std::to_string(j));
        if (j > 1) text += separator;
        text += numbered;
        if (j == largest) break;
    }
    return text;
}

// The items for j = from..to with the separator between them.
Fault write_items(const std::string& item, const std::string& separator, std::int64_t from, std::int64_t to,
                  const Names& names, std::string& out) {
    if (to < from) return Fault::none;
    for (std::int64_t j = from;; ++j) {
        if (j != from) out += separator;
        Names with_j = names;
        with_j.has_j = true;
        with_j.j = j;
        Fault fault = write_item(item, with_j, true, out);
        if (fault != Fault::none) return fault;
        if (j == to) return Fault::none;
    }
}

// The text of a token other than a line condition, whose syntax holds, in the copy for names.i.
Fault expand_token(const std::string& token, const Names& names, std::string& out) {
    if (token.empty()) {
        out += "@";
        return Fault::none;
    }
    if (token[0] == '$') {
        // iter's token over the count's low 32 bits gives i + K and i * K wrapped to 32 bits.
        std::string text;
        reference_number_token(token, wrap(names.i), text);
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
        std::string branches = token.substr(colon + 1);
        std::size_t bar = branches.rfind('|');
        std::string then_text = bar == std::string::npos ? branches : branches.substr(0, bar);
        std::string else_text = bar == std::string::npos ? "" : branches.substr(bar + 1);
        out += value != 0 ? then_text : else_text;
        return Fault::none;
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
        split_list(token.substr(close + 1), item, separator);
        return write_items(item, separator, from, to, names, out);
    }
    split_list(token, item, separator);
    if (holds_item_expression(item)) return write_items(item, separator, 1, names.i, names, out);
    out += iter_list(item, separator, names.i);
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

// The pieces of one stretch of whole lines between region lines; start is its place in the
// block, for ordering its faults among the others.
std::vector<Piece> read_stretch(const std::string& stretch, std::size_t start, std::vector<Failure>& failures) {
    std::vector<Piece> pieces;
    std::size_t at = 0;
    for (;;) {
        std::size_t open = stretch.find('@', at);
        pieces.push_back(text_piece(stretch.substr(at, open == std::string::npos ? std::string::npos : open - at)));
        if (open == std::string::npos) break;
        std::size_t close = stretch.find('@', open + 1);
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

enum class LineKind { text, if_line, else_line, endif_line };

// A region line is exactly one of the three forms; an @IF line holds no "@" but its two.
LineKind line_kind(const std::string& line) {
    if (line == "@ELSE@") return LineKind::else_line;
    if (line == "@ENDIF@") return LineKind::endif_line;
    if (line.size() >= 5 && line.rfind("@IF ", 0) == 0 && line.find('@', 1) == line.size() - 1)
        return LineKind::if_line;
    return LineKind::text;
}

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

std::string unmatched(const std::string& line) { return "Unmatched region line \"" + line + "\".\n"; }

// Parses the whole block before any copy; on a syntax fault gives the first in text order.
bool parse_block(const std::string& block, std::vector<Section>& sections, std::string& message) {
    std::vector<Failure> failures;
    std::vector<OpenRegion> open;
    std::string stretch;
    std::size_t stretch_start = 0;
    std::size_t place = 0;
    while (place < block.size()) {
        // Every line of a block text ends in a line end.
        std::size_t line_end = block.find('\n', place);
        std::string line = without_cr(block.substr(place, line_end - place));
        LineKind kind = line_kind(line);
        if (kind == LineKind::text) {
            if (stretch.empty()) stretch_start = place;
            stretch += block.substr(place, line_end + 1 - place);
            place = line_end + 1;
            continue;
        }
        end_stretch(stretch, stretch_start, sections, open, failures);
        if (kind == LineKind::if_line) {
            // Read with its line, so a fault in it comes before the line's missing @ENDIF@.
            if (!syntax_holds(line.substr(4, line.size() - 5), copy_names()))
                failures.push_back({place, bad_expression(line.substr(1, line.size() - 2))});
            OpenRegion region;
            region.region.is_region = true;
            region.region.line = line;
            region.place = place;
            open.push_back(region);
        } else if (kind == LineKind::else_line) {
            // An unmatched line is left out, so the lines after it pair as though it were not there.
            if (open.empty() || open.back().in_else) failures.push_back({place, unmatched(line)});
            else open.back().in_else = true;
        } else {
            if (open.empty()) {
                failures.push_back({place, unmatched(line)});
            } else {
                Section region = open.back().region;
                open.pop_back();
                current_sections(sections, open).push_back(region);
            }
        }
        place = line_end + 1;
    }
    end_stretch(stretch, stretch_start, sections, open, failures);
    for (const OpenRegion& region : open) failures.push_back({region.place, unmatched(region.region.line)});
    if (failures.empty()) return true;
    const Failure* first = &failures.front();
    for (const Failure& failure : failures)
        if (failure.place < first->place) first = &failure;
    message = first->message;
    return false;
}

bool write_pieces(const std::vector<Piece>& pieces, const Names& names, std::string& copy, std::string& message) {
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::text) {
            copy += piece.text;
            continue;
        }
        if (piece.kind == Piece::Kind::token) {
            Fault fault = expand_token(piece.text, names, copy);
            if (fault != Fault::none) {
                message = value_message(fault, piece.text);
                return false;
            }
            continue;
        }
        std::int64_t holds = 0;
        Fault fault = read_expression(piece.text.substr(1), names, true, holds);
        if (fault != Fault::none) {
            message = value_message(fault, piece.text);
            return false;
        }
        if (holds != 0 && !write_pieces(piece.content, names, copy, message)) return false;
    }
    return true;
}

bool write_sections(const std::vector<Section>& sections, const Names& names, std::string& copy, std::string& message) {
    for (const Section& section : sections) {
        if (!section.is_region) {
            if (!write_pieces(section.pieces, names, copy, message)) return false;
            continue;
        }
        std::int64_t holds = 0;
        Fault fault = read_expression(section.line.substr(4, section.line.size() - 5), names, true, holds);
        if (fault != Fault::none) {
            message = value_message(fault, section.line.substr(1, section.line.size() - 2));
            return false;
        }
        if (!write_sections(holds != 0 ? section.kept : section.otherwise, names, copy, message)) return false;
    }
    return true;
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

bool is_marker(const std::string& line, const std::string& marker) {
    return line == marker || line == marker + "\r";
}

bool is_start_marker(const std::string& line) {
    return is_marker(line, "@VARARGS@") || line.rfind("@VARARGS ", 0) == 0;
}

// The counts a start marker line asks for: all its syntax, then its values.
bool block_counts(const std::string& line, std::int32_t count_limit, std::int64_t& from, std::int64_t& to,
                  std::string& message) {
    if (is_marker(line, "@VARARGS@")) {
        from = 0;
        to = count_limit;
        return true;
    }
    std::string shown = without_cr(line);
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

}  // namespace

ReferenceRun reference_family_run(const std::string& input, std::int32_t count_limit) {
    ReferenceRun run;
    std::vector<std::string> lines = lines_of(input);
    std::size_t next = 0;
    bool exhausted = false;
    while (!exhausted) {
        std::string line = lines[next++];
        exhausted = next == lines.size();
        if (!is_start_marker(line)) {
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
            if (is_marker(line, "@ENDARGS@")) break;
            if (is_start_marker(line))
                return failed(run, "Start marker inside a block \"" + without_cr(line) + "\".\n");
            block += line + "\n";
        }
        std::vector<Section> sections;
        if (!parse_block(block, sections, message)) return failed(run, message);
        if (to < from) continue;
        for (std::int64_t i = from;; ++i) {
            Names names = copy_names();
            names.i = i;
            names.n = count_limit;
            std::string copy;
            if (!write_sections(sections, names, copy, message)) return failed(run, message);
            run.output += copy;
            if (i == to) break;
        }
    }
    return run;
}
