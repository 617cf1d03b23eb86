#include "family/family_expansion.h"

#include <algorithm>
#include <array>
#include <utility>

namespace argforge {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// What parsing a block keeps from piece to piece.
struct BlockParser {
    std::string_view block;
    FamilyMemory& memory;
    Failure failure = {};
    Failure unmatched = {};  // the first unmatched region line, reported when there is no other fault
    std::size_t pending_condition = npos;  // a line condition whose line has not ended yet
};

Failure fault_at(FailureKind kind, std::string_view subject, std::string_view reason, std::size_t at) {
    return {kind, std::string(subject), reason, at};
}

// Keeps the fault that comes first in the text.
void note_fault(BlockParser& parser, Failure failure) {
    if (!failed(parser.failure) || failure.at < parser.failure.at) parser.failure = std::move(failure);
}

// An unmatched region line may be the work of another fault, a region token that does not
// stand alone or a region line with blanks around it: it counts only without any other fault.
void note_unmatched(BlockParser& parser, std::string_view line, std::size_t at) {
    if (!failed(parser.unmatched) || at < parser.unmatched.at)
        parser.unmatched = fault_at(FailureKind::unmatched_region, line, {}, at);
}

Piece& add_piece(BlockParser& parser, PieceKind kind, std::size_t begin, std::size_t end) {
    parser.memory.pieces.push_back({kind, begin, end, parser.block.substr(begin, end - begin), {}});
    parser.memory.pieces.back().grown = no_grown_list;
    return parser.memory.pieces.back();
}

// A line condition keeps its line up to the first line end outside any token.
void end_pending_condition(BlockParser& parser) {
    if (parser.pending_condition == npos) return;
    parser.memory.pieces[parser.pending_condition].jump = parser.memory.pieces.size();
    parser.pending_condition = npos;
}

void add_text(BlockParser& parser, std::size_t begin, std::size_t end) {
    if (begin == end) return;
    // Searched within the text alone, so that a long line of many tokens is read once.
    std::size_t line_end = parser.pending_condition == npos ? npos : parser.block.substr(begin, end - begin).find('\n');
    if (line_end != npos) {
        line_end += begin;
        add_piece(parser, PieceKind::text, begin, line_end + 1);
        end_pending_condition(parser);
        begin = line_end + 1;
        if (begin == end) return;
    }
    add_piece(parser, PieceKind::text, begin, end);
}

// Where a list's item or a condition's THEN ends: at the last "|" outside "%{...}", "%%"
// taken first.
std::size_t last_bar(std::string_view token) {
    std::size_t bar = npos;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token.substr(i).starts_with("%%")) {
            ++i;
        } else if (token.substr(i).starts_with("%{")) {
            i = token.find('}', i + 2);
            if (i == npos) break;
        } else if (token[i] == '|') {
            bar = i;
        }
    }
    return bar;
}

bool holds_expression(std::string_view item) {
    for (std::size_t i = 0; i + 1 < item.size(); ++i) {
        if (item[i] != '%') continue;
        if (item[i + 1] == '{') return true;
        ++i;  // "%%"
    }
    return false;
}

// Splits text into text, "%{EXPR}" and, where numbered (a list's item), "%%" parts, appended
// to the memory's parts; elsewhere "%%" is text. False on a fault, noted at at.
bool parse_parts(BlockParser& parser, std::string_view token, std::string_view text, std::size_t at, bool numbered) {
    std::vector<ItemPart>& parts = parser.memory.parts;
    std::size_t text_start = 0;
    for (std::size_t i = 0; i + 1 < text.size();) {
        bool number = text.substr(i).starts_with("%%");
        if (number && !numbered) {
            i += 2;
            continue;
        }
        if (!number && !text.substr(i).starts_with("%{")) {
            ++i;
            continue;
        }
        if (i > text_start) parts.push_back({text.substr(text_start, i - text_start)});
        if (number) {
            parts.push_back({{}, true});
            i += 2;
        } else {
            std::size_t close = text.find('}', i + 2);
            if (close == npos) {
                note_fault(parser, fault_at(FailureKind::bad_expression, token, "no \"}\" closes \"%{\"", at));
                return false;
            }
            std::uint32_t root = 0;
            std::string_view why = parse_expression(text.substr(i + 2, close - i - 2), {true, numbered},
                                                    parser.memory.expressions, root);
            if (!why.empty()) {
                note_fault(parser, fault_at(FailureKind::bad_expression, token, why, at));
                return false;
            }
            parts.push_back({{}, false, root});
            i = close + 1;
        }
        text_start = i;
    }
    if (text_start < text.size()) parts.push_back({text.substr(text_start)});
    return true;
}

// A token's text with each "%@" written as "@": a view of the block when it has none, else of
// the memory's copy. A token holds "@" only as "%@" (see token_close), and the copies of a
// block's texts are shorter than the block, which the copy's room is made for once: the views
// stay valid.
std::string_view unescape_at(BlockParser& parser, std::string_view text) {
    std::size_t at = text.find('@');
    if (at == npos) return text;
    std::string& copy = parser.memory.unescaped;
    if (copy.capacity() < parser.block.size()) copy.reserve(parser.block.size());
    const std::size_t start = copy.size();
    std::size_t from = 0;
    for (; at != npos; at = text.find('@', at + 1)) {
        copy.append(text.substr(from, at - 1 - from));
        from = at;
    }
    copy.append(text.substr(from));
    return std::string_view(copy).substr(start);
}

// Parses an expression of a token; false on a fault, noted at the token's "@".
bool parse_token_expression(BlockParser& parser, std::string_view token, std::string_view text, ExpressionNames names,
                            std::size_t at, std::uint32_t& root) {
    std::string_view why = parse_expression(text, names, parser.memory.expressions, root);
    if (why.empty()) return true;
    note_fault(parser, fault_at(FailureKind::bad_expression, token, why, at));
    return false;
}

// Whether a list's items do not read i, so that one grown list serves every copy.
bool items_keep_from_count_to_count(const FamilyMemory& memory, const Piece& piece) {
    for (std::size_t p = piece.first_part; p < piece.end_part; ++p) {
        const ItemPart& part = memory.parts[p];
        if (part.text.empty() && !part.is_number && reads_count(memory.expressions, part.expression)) return false;
    }
    return true;
}

// A list token: iter's, with "%{" in its item one with expressions, or with a range.
void parse_list(BlockParser& parser, std::string_view token, std::size_t open, std::size_t end) {
    std::string_view list = token;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool ranged = false;
    if (std::size_t bracket = token.find(']'); token.starts_with('[') && bracket != npos) {
        std::size_t dots = token.find("..");
        if (dots < bracket) {
            ranged = true;
            std::string_view range = token.substr(1, bracket - 1);
            dots -= 1;
            if (range.find("..", dots + 2) != npos) {
                note_fault(parser, fault_at(FailureKind::bad_expression, token, "a range has one \"..\"", open));
                return;
            }
            if (!parse_token_expression(parser, token, range.substr(0, dots), {}, open, first) ||
                !parse_token_expression(parser, token, range.substr(dots + 2), {}, open, last))
                return;
            list = token.substr(bracket + 1);
        }
    }
    std::size_t bar = last_bar(list);
    std::string_view item = unescape_at(parser, list.substr(0, bar));
    bool expressions = holds_expression(item);
    PieceKind kind = ranged ? PieceKind::ranged_list : expressions ? PieceKind::item_list : PieceKind::list;
    Piece& piece = add_piece(parser, kind, open, end);
    piece.text = item;
    piece.other = bar == npos ? std::string_view() : unescape_at(parser, list.substr(bar + 1));
    piece.expression = first;
    piece.last = last;
    piece.first_part = parser.memory.parts.size();
    if (kind != PieceKind::list && !parse_parts(parser, token, item, open, true)) return;
    parser.memory.pieces.back().end_part = parser.memory.parts.size();
    if (ranged || token.find("%{") != npos) parser.memory.plain = false;
    if (kind != PieceKind::list && items_keep_from_count_to_count(parser.memory, parser.memory.pieces.back())) {
        parser.memory.pieces.back().grown = parser.memory.grown.size();
        parser.memory.grown.emplace_back();
    }
}

// An inline condition's THEN and ELSE: split at the last "|" outside "%{...}", each plain text
// but for its "%@" and its values, whose parts are kept only where one of them has a value.
void parse_choice(BlockParser& parser, std::string_view token, std::string_view rest, std::size_t open,
                  std::size_t end, std::uint32_t condition) {
    std::size_t bar = last_bar(rest);
    std::string_view then = unescape_at(parser, rest.substr(0, bar));
    std::string_view otherwise = bar == npos ? std::string_view() : unescape_at(parser, rest.substr(bar + 1));
    Piece& piece = add_piece(parser, PieceKind::choice, open, end);
    piece.text = then;
    piece.other = otherwise;
    piece.expression = condition;
    if (!holds_expression(then) && !holds_expression(otherwise)) return;
    std::size_t first_part = parser.memory.parts.size();
    if (!parse_parts(parser, token, then, open, false)) return;
    std::size_t other_part = parser.memory.parts.size();
    if (!parse_parts(parser, token, otherwise, open, false)) return;
    Piece& parted = parser.memory.pieces.back();
    parted.first_part = first_part;
    parted.other_part = other_part;
    parted.end_part = parser.memory.parts.size();
}

void parse_condition(BlockParser& parser, std::string_view token, std::size_t open, std::size_t end) {
    std::size_t colon = token.find(':');
    if (colon == npos && open > 0 && parser.block[open - 1] != '\n') {
        note_fault(parser, fault_at(FailureKind::misplaced_condition, token, {}, open));
        return;
    }
    std::uint32_t root = 0;
    if (!parse_token_expression(parser, token, token.substr(1, colon == npos ? npos : colon - 1), {}, open, root))
        return;
    if (colon != npos) return parse_choice(parser, token, token.substr(colon + 1), open, end, root);
    end_pending_condition(parser);
    add_piece(parser, PieceKind::line_condition, open, end).expression = root;
    parser.pending_condition = parser.memory.pieces.size() - 1;
}

// The token between the "@" at open and the one at close.
void parse_token(BlockParser& parser, std::size_t open, std::size_t close) {
    std::string_view token = parser.block.substr(open + 1, close - open - 1);
    std::size_t end = close + 1;
    // iter would end the token at the "@" of its "%@".
    if (token.find('@') != npos) parser.memory.plain = false;
    if (!token.empty() && token[0] == '$') {
        if (std::string_view why = number_token_fault(token); !why.empty())
            note_fault(parser, fault_at(FailureKind::bad_operand, token, why, open));
        add_piece(parser, PieceKind::number, open, end).text = token;
        return;
    }
    if (token == "ELSE" || token == "ENDIF" || token.starts_with("IF ")) {
        note_fault(parser, fault_at(FailureKind::misplaced_region, token, {}, open));
        return;
    }
    if (!token.empty() && token[0] != '=' && token[0] != '?') return parse_list(parser, token, open, end);
    parser.memory.plain = false;
    if (token.empty()) {
        add_piece(parser, PieceKind::text, open, end).text = parser.block.substr(open, 1);
    } else if (token[0] == '=') {
        std::uint32_t root = 0;
        if (parse_token_expression(parser, token, token.substr(1), {}, open, root))
            add_piece(parser, PieceKind::value, open, end).expression = root;
    } else {
        parse_condition(parser, token, open, end);
    }
}

// The "@" before end that closes the token opened at open, or npos: the pairs "%%" and "%@"
// are taken from left to right, so that an "@" behind an odd run of "%" is written, not the end.
std::size_t token_close(std::string_view block, std::size_t open, std::size_t end) {
    for (std::size_t at = block.find('@', open + 1); at < end; at = block.find('@', at + 1)) {
        // The run cannot reach past open, which is an "@".
        std::size_t run = at;
        while (block[run - 1] == '%') --run;
        if ((at - run) % 2 == 0) return at;
    }
    return npos;
}

// The text between two region lines: its "@" pair up on their own.
void parse_stretch(BlockParser& parser, std::size_t position, std::size_t end) {
    std::size_t across = npos;  // the first token that runs across a line end, where pairs may shift
    for (;;) {
        std::size_t open = parser.block.find('@', position);
        if (open >= end) break;
        std::size_t close = token_close(parser.block, open, end);
        if (close >= end) {
            Failure failure = fault_at(FailureKind::unclosed_token, {}, {}, open);
            if (across != npos) failure.note_at = across;
            note_fault(parser, std::move(failure));
            position = end;
            break;
        }
        if (across == npos && parser.block.substr(open, close - open).find('\n') != npos) across = open;
        add_text(parser, position, open);
        parse_token(parser, open, close);
        position = close + 1;
    }
    add_text(parser, position, end);
    end_pending_condition(parser);
}

// The kind of a whole line, without its line end and a carriage return before it.
PieceKind region_kind(std::string_view line) {
    if (line == "@ELSE@") return PieceKind::region_else;
    if (line == "@ENDIF@") return PieceKind::region_end;
    // An expression holds no "@": "@IF a@b@" is text with a misplaced region token in it.
    if (line.size() >= 5 && line.starts_with("@IF ") && line.find('@', 1) == line.size() - 1)
        return PieceKind::region_if;
    return PieceKind::text;
}

// An open region: its "@IF" piece and its "@ELSE@" piece, if any.
struct OpenRegion {
    std::size_t if_piece;
    std::size_t else_piece = npos;
};

// Adds a region line's piece and matches it with the open regions.
void parse_region_line(BlockParser& parser, PieceKind kind, std::size_t begin, std::size_t end, std::string_view line,
                       std::vector<OpenRegion>& open) {
    std::vector<Piece>& pieces = parser.memory.pieces;
    parser.memory.plain = false;
    std::uint32_t root = 0;
    if (kind == PieceKind::region_if) {
        // A region with a bad expression still pairs with its "@ELSE@" and "@ENDIF@".
        std::string_view token = line.substr(1, line.size() - 2);
        parse_token_expression(parser, token, line.substr(4, line.size() - 5), {}, begin, root);
        open.push_back({pieces.size()});
    } else if (open.empty()) {
        note_unmatched(parser, line, begin);
        return;
    } else if (kind == PieceKind::region_else && open.back().else_piece != npos) {
        note_fault(parser, fault_at(FailureKind::unmatched_region, line, {}, begin));
        return;
    } else if (kind == PieceKind::region_else) {
        open.back().else_piece = pieces.size();
        pieces[open.back().if_piece].jump = pieces.size() + 1;
    } else {
        OpenRegion region = open.back();
        open.pop_back();
        if (region.else_piece == npos) pieces[region.if_piece].jump = pieces.size();
        else pieces[region.else_piece].jump = pieces.size();
    }
    Piece& piece = add_piece(parser, kind, begin, end);
    piece.text = line;
    piece.expression = root;
}

// Notes the block's line ends ahead of each piece; returns all of them.
std::uint64_t count_lines_before(std::string_view block, std::vector<Piece>& pieces) {
    std::uint64_t lines = 0;
    for (Piece& piece : pieces) {
        piece.lines_before = lines;
        lines += static_cast<std::uint64_t>(std::count(block.begin() + static_cast<std::ptrdiff_t>(piece.begin),
                                                       block.begin() + static_cast<std::ptrdiff_t>(piece.end), '\n'));
    }
    return lines;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Makes room in out for a list of span + 1 items of at least item bytes each, separated by
// separator bytes, ahead of writing it: a list that cannot be held fails at once, instead of
// once it has filled the memory, and a count of items never wraps. Room grows at least twice
// over, as appending would grow it.
ValueFault make_room_for_list(std::string& out, std::uint64_t span, std::uint64_t item, std::uint64_t separator) {
    std::uint64_t least = saturating_add(saturating_add(saturating_multiply(span, item), item),
                                         saturating_multiply(span, separator));
    if (least <= out.capacity() - out.size()) return ValueFault::none;
    if (least > out.max_size() - out.size()) return ValueFault::out_of_memory;
    out.reserve(std::max(out.size() + static_cast<std::size_t>(least), std::min(out.max_size(), 2 * out.capacity())));
    return ValueFault::none;
}

// Appends an iter list: once without "%%", else an item for each number 1..count.
ValueFault append_iter_list(std::string& out, const Piece& piece, std::int64_t count) {
    if (count <= 0) return ValueFault::none;
    if (piece.text.find("%%") == npos) {
        out.append(piece.text);
        return ValueFault::none;
    }
    // An item takes at least half its bytes: "%%" writes one digit or more.
    const std::uint64_t span = static_cast<std::uint64_t>(count) - 1;
    if (ValueFault fault = make_room_for_list(out, span, piece.text.size() / 2, piece.other.size());
        fault != ValueFault::none)
        return fault;
    for (std::int64_t j = 1; j <= count; ++j) {
        if (j > 1) out.append(piece.other);
        append_replaced(out, piece.text, "%%", decimal_text(j).view());
    }
    return ValueFault::none;
}

// Appends the parts first..end, "%%" as the item number of values.
ValueFault append_parts(std::string& out, const FamilyMemory& memory, std::size_t first, std::size_t end,
                        const ExpressionValues& values) {
    for (std::size_t p = first; p < end; ++p) {
        const ItemPart& part = memory.parts[p];
        std::int64_t value = values.item;
        if (part.text.empty() && !part.is_number)
            if (ValueFault fault = evaluate_expression(memory.expressions, part.expression, values, value);
                fault != ValueFault::none)
                return fault;
        if (part.text.empty()) append_decimal(out, value);
        else out.append(part.text);
    }
    return ValueFault::none;
}

// Appends item j of a list whose item has parts.
ValueFault append_item(std::string& out, const FamilyMemory& memory, const Piece& piece, ExpressionValues values,
                       std::int64_t j) {
    values.item = j;
    return append_parts(out, memory, piece.first_part, piece.end_part, values);
}

// Appends the items first..last (first <= last) of a list whose item has parts, each made anew.
ValueFault append_items_one_by_one(std::string& out, const FamilyMemory& memory, const Piece& piece,
                                   ExpressionValues values, std::int64_t first, std::int64_t last) {
    for (std::int64_t j = first;; ++j) {
        if (j > first) out.append(piece.other);
        if (ValueFault fault = append_item(out, memory, piece, values, j); fault != ValueFault::none) return fault;
        if (j == last) return ValueFault::none;
    }
}

// Appends the items first..last of a list whose item has parts. A list whose items do not read
// i is grown from copy to copy and its items first..last copied ("dense conditions" family
// row: 731 -> 74 million instructions, 0.21 s -> 0.045 s on a loaded machine). It starts again
// at first when more of it would lie ahead of first than the copy takes, so that it holds no
// more than about twice the longest list a copy writes.
ValueFault append_items(std::string& out, FamilyMemory& memory, const Piece& piece, ExpressionValues values,
                        std::int64_t first, std::int64_t last) {
    if (last < first) return ValueFault::none;
    // The items less one: from the smallest number to the largest it still fits.
    const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
    std::uint64_t item_bytes = 0;
    for (std::size_t p = piece.first_part; p < piece.end_part; ++p)
        item_bytes += std::max<std::size_t>(memory.parts[p].text.size(), 1);
    // Empty items and separators write nothing, however many.
    if (item_bytes == 0 && piece.other.empty()) return ValueFault::none;
    if (ValueFault fault = make_room_for_list(out, span, item_bytes, piece.other.size()); fault != ValueFault::none)
        return fault;
    if (piece.grown == no_grown_list) return append_items_one_by_one(out, memory, piece, values, first, last);
    GrownItems& grown = memory.grown[piece.grown];
    const std::uint64_t items = span + 1;
    // Items that no copy has written are never made: they could fail where no copy fails.
    if (grown.ends.empty() || first < grown.first ||
        static_cast<std::uint64_t>(first) - static_cast<std::uint64_t>(grown.first) > items) {
        grown.first = first;
        grown.text.clear();
        grown.ends.clear();
    }
    const std::uint64_t skipped = static_cast<std::uint64_t>(first) - static_cast<std::uint64_t>(grown.first);
    while (grown.ends.size() < skipped + items) {
        if (!grown.ends.empty()) grown.text.append(piece.other);
        std::int64_t j = static_cast<std::int64_t>(static_cast<std::uint64_t>(grown.first) + grown.ends.size());
        if (ValueFault fault = append_item(grown.text, memory, piece, values, j); fault != ValueFault::none) {
            grown.text.resize(grown.ends.empty() ? 0 : grown.ends.back());
            return fault;
        }
        // Ends of 32 bits halve what they take ("dense conditions" row: about 40 fewer pages
        // touched); a list beyond 4 GB is written item by item instead.
        if (grown.text.size() > UINT32_MAX) {
            grown = {};
            return append_items_one_by_one(out, memory, piece, values, first, last);
        }
        grown.ends.push_back(static_cast<std::uint32_t>(grown.text.size()));
    }
    std::size_t begin = skipped == 0 ? 0 : grown.ends[skipped - 1] + piece.other.size();
    out.append(grown.text, begin, grown.ends[skipped + items - 1] - begin);
    return ValueFault::none;
}

// Appends what piece writes for values and sets next to the piece written next.
ValueFault append_piece(std::string& out, FamilyMemory& memory, const Piece& piece, ExpressionValues values,
                        std::size_t& next) {
    const std::vector<ExpressionNode>& pool = memory.expressions;
    std::int64_t value = 0;
    std::int64_t last = 0;
    ValueFault fault = ValueFault::none;
    switch (piece.kind) {
    case PieceKind::text: out.append(piece.text); break;
    case PieceKind::number:
        // iter's number token computes in 32 bits; a count beyond them is for "@=i@".
        if (values.count < INT32_MIN || values.count > INT32_MAX) return ValueFault::overflow;
        append_number(out, piece.text, static_cast<std::int32_t>(values.count));
        break;
    case PieceKind::value:
        if ((fault = evaluate_expression(pool, piece.expression, values, value)) == ValueFault::none)
            append_decimal(out, value);
        break;
    case PieceKind::choice:
        if ((fault = evaluate_expression(pool, piece.expression, values, value)) != ValueFault::none) break;
        if (piece.first_part == piece.end_part) out.append(value != 0 ? piece.text : piece.other);
        else if (value != 0) fault = append_parts(out, memory, piece.first_part, piece.other_part, values);
        else fault = append_parts(out, memory, piece.other_part, piece.end_part, values);
        break;
    case PieceKind::list: fault = append_iter_list(out, piece, values.count); break;
    case PieceKind::item_list: fault = append_items(out, memory, piece, values, 1, values.count); break;
    case PieceKind::ranged_list:
        if ((fault = evaluate_expression(pool, piece.expression, values, value)) == ValueFault::none &&
            (fault = evaluate_expression(pool, piece.last, values, last)) == ValueFault::none)
            fault = append_items(out, memory, piece, values, value, last);
        break;
    case PieceKind::line_condition:
    case PieceKind::region_if:
        if ((fault = evaluate_expression(pool, piece.expression, values, value)) == ValueFault::none && value == 0)
            next = piece.jump;
        break;
    case PieceKind::region_else: next = piece.jump; break;
    case PieceKind::region_end: break;
    }
    return fault;
}

// Whether block may use a form beyond iter's: a token that begins with "=", "?", "[", "@", "I"
// or "E", a "%{" or a "%@". One pass over the bytes tells, where a parse builds a piece for every token
// (iter's templates in the family mode: "many blocks" row 739 -> 6xx million instructions,
// iter's 608).
constexpr std::array<bool, 256> second_bytes = [] {
    std::array<bool, 256> bytes{};
    for (unsigned char c : std::string_view("=?[@IE{")) bytes[c] = true;
    return bytes;
}();

bool may_hold_family_forms(std::string_view block) {
    for (std::size_t i = 1; i < block.size(); ++i) {
        char c = block[i];
        // The second byte of a pair is tested first: most bytes are none of these.
        if (!second_bytes[static_cast<unsigned char>(c)]) continue;
        char before = block[i - 1];
        if (before == '@' ? c != '{' : before == '%' && (c == '{' || c == '@')) return true;
    }
    return false;
}

// Parses a block into pieces, regions matched and every token of its forms taken apart.
Failure parse_pieces(std::string_view block, FamilyMemory& memory) {
    BlockParser parser{block, memory};
    std::vector<OpenRegion> open;
    std::size_t stretch = 0;
    for (std::size_t line_start = 0; line_start < block.size();) {
        std::size_t line_end = std::min(block.find('\n', line_start), block.size() - 1) + 1;
        std::string_view line = block.substr(line_start, line_end - line_start);
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A region line with blanks around it is a fault of its own, and no token runs across it.
        bool blanks = !line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == '@') &&
                      marker_line_with_blanks(line) != MarkerLine::none;
        if (PieceKind kind = line.starts_with('@') ? region_kind(line) : PieceKind::text;
            kind != PieceKind::text || blanks) {
            parse_stretch(parser, stretch, line_start);
            if (blanks) note_fault(parser, fault_at(FailureKind::blanks_around_marker, line, {}, line_start));
            else parse_region_line(parser, kind, line_start, line_end, line, open);
            stretch = line_end;
        }
        line_start = line_end;
    }
    parse_stretch(parser, stretch, block.size());
    for (const OpenRegion& region : open) {
        const Piece& piece = memory.pieces[region.if_piece];
        note_unmatched(parser, piece.text, piece.begin);
    }
    memory.block_lines = count_lines_before(block, memory.pieces);
    return std::move(failed(parser.failure) ? parser.failure : parser.unmatched);
}

// The failure of a piece that met fault while a copy was written, at the piece's "@".
Failure value_failure(ValueFault fault, std::string_view block, const Piece& piece) {
    if (fault == ValueFault::out_of_memory) return {FailureKind::out_of_memory};
    FailureKind kind = fault == ValueFault::overflow ? FailureKind::overflow : FailureKind::division_by_zero;
    std::string_view token = piece.kind == PieceKind::region_if ? piece.text.substr(1, piece.text.size() - 2)
                                                                : block.substr(piece.begin + 1, piece.end - piece.begin - 2);
    std::string_view reason = piece.kind == PieceKind::number ? "the count does not fit in 32 bits; @=i@ writes it" : "";
    return fault_at(kind, token, reason, piece.begin);
}

}  // namespace

Failure parse_block_range(std::string_view line, std::int32_t count_limit, CountRange& range) {
    if (line == "@VARARGS@") {
        range = {0, count_limit};
        return {};
    }
    std::string_view body = line.size() > 10 && line.ends_with('@') ? line.substr(9, line.size() - 10) : "";
    std::size_t dots = body.find("..");
    if (dots == npos || body.find("..", dots + 2) != npos)
        return fault_at(FailureKind::bad_start_marker, line, "no range FROM..TO before the closing \"@\"", 0);
    std::vector<ExpressionNode> pool;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string_view why = parse_expression(body.substr(0, dots), {false, false}, pool, first);
    if (why.empty()) why = parse_expression(body.substr(dots + 2), {false, false}, pool, last);
    if (!why.empty()) return fault_at(FailureKind::bad_start_marker, line, why, 0);
    ExpressionValues values{0, count_limit, 0};
    ValueFault fault = evaluate_expression(pool, first, values, range.first);
    if (fault == ValueFault::none) fault = evaluate_expression(pool, last, values, range.last);
    if (fault == ValueFault::none) return {};
    return fault_at(fault == ValueFault::overflow ? FailureKind::overflow : FailureKind::division_by_zero,
                    line.substr(1, line.size() - 2), {}, 0);
}

MarkerLine marker_line_with_blanks(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == npos || line[first] != '@') return MarkerLine::none;
    std::size_t end = line.find_last_not_of(" \t") + 1;
    if (first == 0 && end == line.size()) return MarkerLine::none;
    std::string_view trimmed = line.substr(first, end - first);
    if (trimmed == "@VARARGS@" || trimmed.starts_with("@VARARGS ")) return MarkerLine::start;
    if (trimmed == "@ENDARGS@") return MarkerLine::end;
    return region_kind(trimmed) != PieceKind::text ? MarkerLine::region : MarkerLine::none;
}

Failure parse_family_block(std::string_view block, CountRange range, FamilyMemory& memory) {
    memory.pieces.clear();
    memory.expressions.clear();
    memory.parts.clear();
    memory.grown.clear();
    memory.unescaped.clear();
    memory.counted_copy.lists.clear();
    memory.plain = true;
    if (range.last < range.first)
        return may_hold_family_forms(block) ? parse_pieces(block, memory) : find_counted_copy_fault(block);
    if (range.first >= 0 && range.last <= INT32_MAX && !may_hold_family_forms(block)) return {};
    return parse_pieces(block, memory);
}

Failure expand_family_pieces(std::string_view block, std::int64_t count, std::int32_t count_limit,
                             std::string& out, FamilyMemory& memory, std::vector<LineShift>* shifts) {
    const std::size_t start = out.size();
    const std::vector<Piece>& pieces = memory.pieces;
    ExpressionValues values{count, count_limit, 0};
    std::uint64_t copy_lines = 0;
    std::int64_t shifted = 0;  // the block's line ends passed less the copy's written, at the last shift
    for (std::size_t k = 0; k < pieces.size();) {
        const Piece& piece = pieces[k];
        std::size_t written = out.size();
        std::size_t next = k + 1;
        if (ValueFault fault = append_piece(out, memory, piece, values, next); fault != ValueFault::none) {
            out.resize(start);
            return value_failure(fault, block, piece);
        }
        k = next;
        if (!shifts) continue;
        copy_lines += static_cast<std::uint64_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), '\n'));
        std::uint64_t passed = k < pieces.size() ? pieces[k].lines_before : memory.block_lines;
        std::int64_t difference = static_cast<std::int64_t>(passed - copy_lines);
        if (difference == shifted) continue;
        shifted = difference;
        shifts->push_back({out.size() - start, k < pieces.size() ? pieces[k].begin : block.size()});
    }
    return {};
}

}  // namespace argforge
