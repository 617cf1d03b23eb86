#include "family/family_expansion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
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
    // The expressions parsed so far by their text, so that an expression written many times in
    // a block is one node tree, worked out once for each copy.
    std::unordered_map<std::string_view, std::uint32_t> parsed = {};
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

// Parses an expression, or finds the same text parsed before for names that allow it.
std::string_view parse_shared_expression(BlockParser& parser, std::string_view text, ExpressionNames names,
                                         std::uint32_t& root) {
    auto found = parser.parsed.find(text);
    if (found != parser.parsed.end() && (names.item || !reads_name(parser.memory.expressions, found->second, ExpressionOp::item))) {
        root = found->second;
        return {};
    }
    std::string_view why = parse_expression(text, names, parser.memory.expressions, root);
    if (why.empty() && found == parser.parsed.end()) parser.parsed.emplace(text, root);
    return why;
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
            std::string_view why = parse_shared_expression(parser, text.substr(i + 2, close - i - 2), {true, numbered}, root);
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
    std::string_view why = parse_shared_expression(parser, text, names, root);
    if (why.empty()) return true;
    note_fault(parser, fault_at(FailureKind::bad_expression, token, why, at));
    return false;
}

// Whether a list's items do not read i, so that one grown list serves every copy.
bool items_keep_from_count_to_count(const FamilyMemory& memory, const Piece& piece) {
    for (std::size_t p = piece.first_part; p < piece.end_part; ++p) {
        const ItemPart& part = memory.parts[p];
        if (part.text.empty() && !part.is_number && reads_name(memory.expressions, part.expression, ExpressionOp::count)) return false;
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

// Notes what each expression node reads, and which apply an operator to j and a side that does
// not read j; nodes follow their operands.
void note_memos(FamilyMemory& memory) {
    const std::vector<ExpressionNode>& pool = memory.expressions;
    std::vector<ExpressionMemo>& memos = memory.memos;
    memos.assign(pool.size(), {});
    for (std::size_t n = 0; n < pool.size(); ++n) {
        const ExpressionNode& node = pool[n];
        ExpressionMemo& memo = memos[n];
        if (node.op < ExpressionOp::negate) {
            memo.reads_count = node.op == ExpressionOp::count;
            memo.reads_item = node.op == ExpressionOp::item;
            continue;
        }
        const ExpressionMemo& a = memos[node.a];
        memo.reads_count = a.reads_count;
        memo.reads_item = a.reads_item;
        if (node.op < ExpressionOp::multiply) continue;
        const ExpressionMemo& b = memos[node.b];
        memo.reads_count = memo.reads_count || b.reads_count;
        memo.reads_item = memo.reads_item || b.reads_item;
        // "&&" and "||" may skip their right side, which a memo would work out.
        if (node.op == ExpressionOp::logical_and || node.op == ExpressionOp::logical_or) continue;
        memo.item_left = pool[node.a].op == ExpressionOp::item && !b.reads_item;
        memo.item_right = pool[node.b].op == ExpressionOp::item && !a.reads_item;
    }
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

// The decimal pairs "00" to "99", one after the other.
constexpr std::array<char, 200> decimal_pairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
        pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// Appends value in decimal, two digits for each division ("short conditions" family row,
// N = 2000: 199 -> 195 million instructions).
void append_value(std::string& out, std::int64_t value) {
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude < 10 && value >= 0) {
        out.push_back(static_cast<char>('0' + magnitude));
        return;
    }
    char digits[20];  // a sign and 19 digits
    char* start = digits + sizeof digits;
    for (; magnitude >= 100; magnitude /= 100) {
        start -= 2;
        std::memcpy(start, &decimal_pairs[magnitude % 100 * 2], 2);
    }
    if (magnitude >= 10) {
        start -= 2;
        std::memcpy(start, &decimal_pairs[magnitude * 2], 2);
    } else {
        *--start = static_cast<char>('0' + magnitude);
    }
    if (value < 0) *--start = '-';
    out.append(start, static_cast<std::size_t>(digits + sizeof digits - start));
}

// The value of the expression at root for values, worked out as seldom as its memo allows
// ("short conditions" family row, N = 2000: 280 -> 199 million instructions; "dense conditions" at N = 100: 13.5 -> 10.5 million).
ValueFault value_of(FamilyMemory& memory, std::uint32_t root, const ExpressionValues& values, std::int64_t& result) {
    ExpressionMemo& memo = memory.memos[root];
    if (memo.reads_item) {
        if (!memo.item_left && !memo.item_right) return evaluate_expression(memory.expressions, root, values, result);
        const ExpressionNode& node = memory.expressions[root];
        std::int64_t side = 0;
        if (ValueFault fault = value_of(memory, memo.item_left ? node.b : node.a, values, side); fault != ValueFault::none)
            return fault;
        return memo.item_left ? apply_operator(node.op, values.item, side, result)
                              : apply_operator(node.op, side, values.item, result);
    }
    if (memo.copy != memory.copy && memo.copy != every_copy) {
        memo.fault = evaluate_expression(memory.expressions, root, values, memo.value);
        memo.copy = memo.reads_count ? memory.copy : every_copy;
    }
    result = memo.value;
    return memo.fault;
}

// Appends the parts first..end, "%%" as the item number of values.
ValueFault append_parts(std::string& out, FamilyMemory& memory, std::size_t first, std::size_t end,
                        const ExpressionValues& values) {
    for (std::size_t p = first; p < end; ++p) {
        const ItemPart& part = memory.parts[p];
        std::int64_t value = values.item;
        if (part.text.empty() && !part.is_number)
            if (ValueFault fault = value_of(memory, part.expression, values, value);
                fault != ValueFault::none)
                return fault;
        if (part.text.empty()) append_value(out, value);
        else out.append(part.text);
    }
    return ValueFault::none;
}

// Appends item j of a list whose item has parts.
ValueFault append_item(std::string& out, FamilyMemory& memory, const Piece& piece, ExpressionValues values,
                       std::int64_t j) {
    values.item = j;
    return append_parts(out, memory, piece.first_part, piece.end_part, values);
}

// Appends the items first..last (first <= last) of a list whose item has parts, each made anew.
ValueFault append_items_one_by_one(std::string& out, FamilyMemory& memory, const Piece& piece,
                                   ExpressionValues values, std::int64_t first, std::int64_t last) {
    for (std::int64_t j = first;; ++j) {
        if (j > first) out.append(piece.other);
        if (ValueFault fault = append_item(out, memory, piece, values, j); fault != ValueFault::none) return fault;
        if (j == last) return ValueFault::none;
    }
}

// Appends span + 1 items that are all item, with separator between them, into room made for
// them: what is written is copied again, so that the list takes its output alone ("long ranged
// list" family row: 88.6 -> 20.4 MB for 19.1 MB of output, 1.10 -> 0.09 s).
ValueFault append_same_items(std::string& out, std::string_view item, std::string_view separator, std::uint64_t span) {
    out.append(item);
    if (span == 0) return ValueFault::none;
    const std::size_t start = out.size();
    const std::size_t unit = item.size() + separator.size();
    out.append(separator);
    out.append(item);
    std::uint64_t written = 1;
    while (written < span) {
        std::uint64_t more = std::min(written, span - written);
        out.append(out, start, static_cast<std::size_t>(more) * unit);
        written += more;
    }
    return ValueFault::none;
}

// Where item first + k of a grown list begins in its text: from the mark at or before it on.
std::size_t grown_item_start(const GrownItems& grown, std::uint64_t k, std::size_t separator) {
    const std::uint64_t mark = k / grown_mark_step * grown_mark_step;
    std::size_t sizes = 0;
    for (std::uint64_t t = mark; t < k; ++t) sizes += grown.sizes[t];
    return grown.marks[k / grown_mark_step] + sizes + static_cast<std::size_t>(k - mark) * separator;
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
    // An item of text alone: every item is the same.
    const bool same = piece.first_part == piece.end_part ||
                      (piece.first_part + 1 == piece.end_part && !memory.parts[piece.first_part].text.empty());
    if (same) return append_same_items(out, piece.text, piece.other, span);
    if (piece.grown == no_grown_list) return append_items_one_by_one(out, memory, piece, values, first, last);
    GrownItems& grown = memory.grown[piece.grown];
    if (grown.one_by_one) return append_items_one_by_one(out, memory, piece, values, first, last);
    const std::uint64_t items = span + 1;
    // Items that no copy has written are never made: they could fail where no copy fails.
    if (grown.sizes.empty() || first < grown.first ||
        static_cast<std::uint64_t>(first) - static_cast<std::uint64_t>(grown.first) > items) {
        grown.first = first;
        grown.text.clear();
        grown.sizes.clear();
        grown.marks.clear();
    }
    const std::uint64_t skipped = static_cast<std::uint64_t>(first) - static_cast<std::uint64_t>(grown.first);
    while (grown.sizes.size() < skipped + items) {
        const std::size_t before = grown.text.size();
        if (!grown.sizes.empty()) grown.text.append(piece.other);
        const std::size_t item_start = grown.text.size();
        std::int64_t j = static_cast<std::int64_t>(static_cast<std::uint64_t>(grown.first) + grown.sizes.size());
        if (ValueFault fault = append_item(grown.text, memory, piece, values, j); fault != ValueFault::none) {
            grown.text.resize(before);
            return fault;
        }
        // A size of one byte keeps the list within about twice its text (10,000,000 items of
        // "%{j*0}": 90 -> 44 MB, for 2 to 10% more instructions on the rows); items as long as
        // that take their expressions' work, at most one for 255 bytes, one by one instead.
        if (grown.text.size() - item_start > UINT8_MAX) {
            grown = {};
            grown.one_by_one = true;
            return append_items_one_by_one(out, memory, piece, values, first, last);
        }
        if (grown.sizes.size() % grown_mark_step == 0) grown.marks.push_back(item_start);
        grown.sizes.push_back(static_cast<std::uint8_t>(grown.text.size() - item_start));
    }
    const std::size_t begin = grown_item_start(grown, skipped, piece.other.size());
    const std::size_t end = grown_item_start(grown, skipped + items - 1, piece.other.size()) +
                            grown.sizes[skipped + items - 1];
    out.append(grown.text, begin, end - begin);
    return ValueFault::none;
}

// Appends what piece writes for values and sets next to the piece written next.
ValueFault append_piece(std::string& out, FamilyMemory& memory, const Piece& piece, ExpressionValues values,
                        std::size_t& next) {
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
        if ((fault = value_of(memory, piece.expression, values, value)) == ValueFault::none)
            append_value(out, value);
        break;
    case PieceKind::choice:
        if ((fault = value_of(memory, piece.expression, values, value)) != ValueFault::none) break;
        if (piece.first_part == piece.end_part) out.append(value != 0 ? piece.text : piece.other);
        else if (value != 0) fault = append_parts(out, memory, piece.first_part, piece.other_part, values);
        else fault = append_parts(out, memory, piece.other_part, piece.end_part, values);
        break;
    case PieceKind::list: fault = append_iter_list(out, piece, values.count); break;
    case PieceKind::item_list: fault = append_items(out, memory, piece, values, 1, values.count); break;
    case PieceKind::ranged_list:
        if ((fault = value_of(memory, piece.expression, values, value)) == ValueFault::none &&
            (fault = value_of(memory, piece.last, values, last)) == ValueFault::none)
            fault = append_items(out, memory, piece, values, value, last);
        break;
    case PieceKind::line_condition:
    case PieceKind::region_if:
        if ((fault = value_of(memory, piece.expression, values, value)) == ValueFault::none && value == 0)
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
    // Room for the most pieces the block can make: a piece for each token and one of text
    // ahead of it, and for each line at most a region line, a text split at a condition's line
    // end and a stretch's last text. Room never written takes no memory, and the pieces are
    // never moved (a 1 MB "family line": 34 -> 30 MB).
    const auto count_of = [block](char c) { return static_cast<std::size_t>(std::count(block.begin(), block.end(), c)); };
    memory.pieces.reserve(count_of('@') + 3 * count_of('\n') + 2);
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
    Failure failure = parse_pieces(block, memory);
    note_memos(memory);
    return failure;
}

Failure expand_family_pieces(std::string_view block, std::int64_t count, std::int32_t count_limit,
                             std::string& out, FamilyMemory& memory, std::vector<LineShift>* shifts) {
    const std::size_t start = out.size();
    const std::vector<Piece>& pieces = memory.pieces;
    ExpressionValues values{count, count_limit, 0};
    ++memory.copy;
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
