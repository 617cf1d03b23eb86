#include "family/block_parse.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace argforge {

namespace {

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

}  // namespace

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
    memory.plain = true;
    if (range.last < range.first)
        return may_hold_family_forms(block) ? parse_pieces(block, memory) : find_counted_copy_fault(block);
    if (range.first >= 0 && range.last <= INT32_MAX && !may_hold_family_forms(block)) return {};
    Failure failure = parse_pieces(block, memory);
    note_memos(memory);
    return failure;
}

}  // namespace argforge
