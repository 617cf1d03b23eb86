#include "family/block_parse.h"

#include "counted_copy/token_expansion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace argforge {

namespace {

// A text of the block filed in a block parser's table: a token's, with its "@" on both sides,
// and the first piece that holds it, or an expression's, without any "@", and its memo.
struct FiledText {
    std::uint32_t at;     // where it begins in the block
    std::uint32_t size;   // a token's bytes fit in 32 bits (see room_for_token)
    std::uint32_t hash;   // the low bits of its hash, enough to pick its slot
    std::uint32_t value;
};

// What parsing a block keeps from piece to piece.
struct BlockParser {
    std::string_view block;
    FamilyMemory& memory;
    Failure failure = {};
    Failure unmatched = {};  // the first unmatched region line, reported when there is no other fault
    std::size_t pending_condition = npos;  // the jump of a line condition whose line has not ended yet
    std::size_t text_start = 0;            // where the text that no piece holds yet begins
    std::size_t counted = 0;               // the block ahead of counted has lines line ends
    std::uint64_t lines = 0;
    std::size_t records = 0;  // the tokens that may have added a record, which room_for_token counts
    // Whether the block is written for three counts or more. A grown list spares the copies after
    // the first the making of its items, for its record, its vectors and its text: for one or two
    // counts it spares one copy at most, which short lists, the common case, do not repay
    // ("distinct family line" row, 5 MB, written for counts 0 and 1: 118.3 -> 107.4 MB, and
    // 1,604 -> 1,514 million instructions), while a long list written twice makes its first
    // items twice (3,000,000 numbered items with grown lists held to 1 MB: 1,598 -> 1,621
    // million instructions, 39.5 -> 36.5 MB).
    bool grows = false;
    // Whether an expression written again is found by its text, so that it is worked out once
    // for each copy. A window of a block written for one or two counts works its expressions
    // out for two copies at most, which costs less than filing them ("distinct family line" row
    // at 1 MB: 189.9 -> 179.0 million instructions). A window of a block written for three
    // counts or more is parsed again for each copy, and files them: 100,000 line conditions
    // of seven texts written for six counts, 981.0 -> 613.6 million instructions (a 14 MB block
    // of them: 2.4 -> 1.18 times the time of iter on a block of its size), where a 1 MB line of
    // tokens that all differ goes 831.8 -> 903.4 million (5 MB: 1.04 -> 1.14 times its twin).
    bool shares_expressions = true;
    // The values, numbers, choices, lists and expressions parsed so far by their text, so that
    // a token written many times in a block is parsed once and held once, and a copy writes it
    // once ("family line" row, a 5 MB line: 80.9 -> 19.4 MB, and at 200 KB 38.1 -> 15.1 million
    // instructions; "short conditions" row, N = 2000: 186 -> 67 million), and an expression
    // written many times is one node tree, worked out once for each copy. One open table for
    // both, its slots a text's entry + 1 or 0 for none, at most half full, where tokens took an
    // unordered_map and its hash ("distinct family line" row, 5 MB: 107.4 -> 98.8 MB and 1,272
    // -> 1,133 million instructions).
    std::vector<std::uint32_t> slots = {};
    std::vector<FiledText> filed = {};
    std::uint64_t token_hash = 0;  // the hash of the token being parsed, once looked up, to file it by
    // A whole parse that gives up once its records take more than most_per_byte bytes for each
    // byte of the block it has parsed, looked at once its pieces pass check_at (npos: never);
    // 0 check_every for a window's parse.
    std::size_t check_at = npos;
    std::size_t check_every = 0;
    std::size_t most_per_byte = 0;
    bool gave_up = false;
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

// The bytes of text that are c: a loop the compiler makes into vector instructions, where
// std::count's was not ("distinct family line" row, 500 KB: 106.4 -> 106.0 million instructions;
// "family line", 200 KB: 11.6 -> 11.5 million).
std::size_t count_bytes(std::string_view text, char c) {
    std::size_t count = 0;
    for (char byte : text) count += byte == c;
    return count;
}

// The block's line ends ahead of at, which never goes back from call to call.
std::uint64_t lines_before(BlockParser& parser, std::size_t at) {
    parser.lines += count_bytes(parser.block.substr(parser.counted, at - parser.counted), '\n');
    parser.counted = at;
    return parser.lines;
}

// Adds pieces of text alone for the text ahead of end.
void add_text_pieces(BlockParser& parser, std::size_t end) {
    while (parser.text_start < end) {
        auto size = static_cast<std::uint32_t>(std::min<std::size_t>(end - parser.text_start, most_piece_text));
        parser.memory.pieces.push_back({size, 0, PieceKind::text});
        parser.text_start += size;
    }
}

// Adds the piece of a token with its record index, the text ahead of it in it; its token ends
// at end. A piece of 12 bytes, its token's size in its record, where one of 16 held it too:
// "family line" row, 21.4 -> 19.4 MB.
void add_piece(BlockParser& parser, PieceKind kind, std::size_t open, std::size_t end, std::uint32_t index = 0) {
    if (open - parser.text_start > most_piece_text) add_text_pieces(parser, open - most_piece_text);
    parser.memory.pieces.push_back({static_cast<std::uint32_t>(open - parser.text_start), index, kind});
    parser.text_start = end;
}

// Sets a jump to the piece added next.
void aim_jump(BlockParser& parser, std::size_t jump) {
    Jump& aimed = parser.memory.jumps[jump];
    aimed.to = parser.memory.pieces.size();
    aimed.at = parser.text_start;
    aimed.lines = lines_before(parser, parser.text_start);
}

// Whether a token of size bytes, at at, has room for its record, its expressions' nodes and its
// parts, which pieces, nodes and records index in 32 bits (a token adds at most one record; an
// expression has at most a node, a text at most a part, for each byte), and whether records can
// hold its size in 32 bits; notes a lack of memory when not. The tokens are counted, where the
// largest of the tables' sizes was worked out ("distinct family line" row, 500 KB: 107.2 -> 106.4
// million instructions).
bool room_for_token(BlockParser& parser, std::size_t size, std::size_t at) {
    const FamilyMemory& memory = parser.memory;
    if (++parser.records < UINT32_MAX && std::max(memory.expressions.size(), memory.parts.size()) + size < UINT32_MAX)
        return true;
    note_fault(parser, {FailureKind::out_of_memory, {}, {}, at});
    return false;
}

std::size_t add_jump(BlockParser& parser, std::size_t token, std::uint32_t condition) {
    Jump jump;
    jump.token = static_cast<std::uint32_t>(token);
    jump.condition = condition;
    parser.memory.jumps.push_back(jump);
    return parser.memory.jumps.size() - 1;
}

// A line condition keeps its line up to the first line end outside any token.
void end_pending_condition(BlockParser& parser) {
    if (parser.pending_condition == npos) return;
    aim_jump(parser, parser.pending_condition);
    parser.pending_condition = npos;
}

// The text from begin to end between two tokens: it goes into the next piece but for a pending
// line condition's line end, where a piece of text alone ends.
void add_text(BlockParser& parser, std::size_t begin, std::size_t end) {
    if (begin == end || parser.pending_condition == npos) return;
    // Searched within the text alone, so that a long line of many tokens is read once.
    std::size_t line_end = parser.block.substr(begin, end - begin).find('\n');
    if (line_end == npos) return;
    add_text_pieces(parser, begin + line_end + 1);
    end_pending_condition(parser);
}

// The bytes at `at` as a number: size of them, up to 8, from at most three loads.
std::uint64_t word_at(const char* at, std::size_t size) {
    std::uint64_t word = 0;
    if (size == 8) {
        std::memcpy(&word, at, 8);
    } else if (size >= 4) {  // two loads of 4 bytes that overlap
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::memcpy(&low, at, 4);
        std::memcpy(&high, at + size - 4, 4);
        word = std::uint64_t{high} << 32 | low;
    } else if (size > 0) {
        word = std::uint64_t{static_cast<unsigned char>(at[0])} << 16 |
               std::uint64_t{static_cast<unsigned char>(at[size / 2])} << 8 | static_cast<unsigned char>(at[size - 1]);
    }
    return word;
}

// A cheap hash of text, 8 bytes at a time, its high bits mixed into the low ones that pick a
// slot: tokens that differ in a few digits must not crowd together. The last 1 to 8 bytes are one
// word of at most three loads, where a loop over them took 4% of the "distinct family line" row's
// instructions (500 KB: 114.6 -> 111.8 million; "family line", 200 KB: 12.2 -> 11.8 million).
std::uint64_t text_hash(std::string_view text) {
    constexpr std::uint64_t odd = 0x9E3779B97F4A7C15;
    std::uint64_t hash = text.size() * odd;
    std::size_t at = 0;
    for (; at + 8 < text.size(); at += 8) hash = (hash ^ word_at(text.data() + at, 8)) * odd;
    const std::size_t last = text.size() - at;
    hash = (hash ^ word_at(text.data() + text.size() - last, last)) * odd;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCD;
    return hash ^ hash >> 33;
}

// The slot of the parser's table that holds text, whose hash is hash, or the empty one where it
// goes. The hash is worked out once for a lookup and the filing after it ("distinct family line"
// row, 500 KB: 111.8 -> 105.9 million instructions).
std::size_t text_slot(const BlockParser& parser, std::string_view text, std::uint64_t hash) {
    const std::size_t mask = parser.slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = parser.slots[slot];
        if (held == 0) return slot;
        const FiledText& filed = parser.filed[held - 1];
        if (filed.hash == static_cast<std::uint32_t>(hash) && filed.size == text.size() &&
            std::memcmp(parser.block.data() + filed.at, text.data(), text.size()) == 0)
            return slot;
    }
}

// The first empty slot of the parser's table from where hash picks.
std::size_t empty_slot(const BlockParser& parser, std::uint32_t hash) {
    const std::size_t mask = parser.slots.size() - 1;
    std::size_t slot = hash & mask;
    while (parser.slots[slot] != 0) slot = (slot + 1) & mask;
    return slot;
}

// Where text begins in the block, or npos when it lies elsewhere, as a text whose "%@" are
// written as "@" does, or too far into the block for 32 bits.
std::size_t block_offset(const BlockParser& parser, std::string_view text) {
    const auto begin = reinterpret_cast<std::uintptr_t>(parser.block.data());
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    if (at < begin || at - begin + text.size() > parser.block.size() || at - begin > UINT32_MAX) return npos;
    return at - begin;
}

// The entry of text, whose hash is hash, in the parser's table, or none.
const FiledText* find_text(const BlockParser& parser, std::string_view text, std::uint64_t hash) {
    if (parser.slots.empty()) return nullptr;
    const std::uint32_t held = parser.slots[text_slot(parser, text, hash)];
    return held == 0 ? nullptr : &parser.filed[held - 1];
}

// Files text of the block, whose hash is hash, with value in the parser's table, which doubles
// when half full; a text elsewhere is not filed, and parsed again where it stands again. An entry
// holds the text's place and hash, so that doubling the table reads no text again: the table is
// a quarter to half full, where one made four times larger and each text's hash worked out again
// took more instructions for it ("distinct family line" row, 5 MB: 98.7 -> 96.4 MB, 95.9 -> 87.9
// MB with a fixed threshold for mapped allocations, and 1,034 -> 1,010 million instructions).
void file_text(BlockParser& parser, std::string_view text, std::uint64_t hash, std::uint32_t value) {
    const std::size_t at = block_offset(parser, text);
    if (at == npos) return;
    parser.filed.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(text.size()),
                            static_cast<std::uint32_t>(hash), value});
    if (2 * parser.filed.size() > parser.slots.size()) {
        // A power of two, for the mask.
        parser.slots.assign(std::max<std::size_t>(64, 2 * parser.slots.size()), 0);
        for (std::size_t entry = 0; entry + 1 < parser.filed.size(); ++entry)
            parser.slots[empty_slot(parser, parser.filed[entry].hash)] = static_cast<std::uint32_t>(entry + 1);
    }
    parser.slots[text_slot(parser, text, hash)] = static_cast<std::uint32_t>(parser.filed.size());
}

// A token's text with its "@" on both sides, open to end, which no expression's text begins with.
std::string_view filed_token(const BlockParser& parser, std::size_t open, std::size_t end) {
    return parser.block.substr(open, end - open);
}

// Adds the piece of a value, number, choice or list token parsed before; false when there is
// none.
bool add_parsed_token(BlockParser& parser, std::size_t open, std::size_t end) {
    const std::string_view token = filed_token(parser, open, end);
    parser.token_hash = text_hash(token);
    const FiledText* found = find_text(parser, token, parser.token_hash);
    if (!found) return false;
    const Piece first = parser.memory.pieces[found->value];
    add_piece(parser, first.kind, open, end, first.index);
    return true;
}

// Adds a value's, number's, choice's or list's piece for its record, the last of its table, to
// be found by its token's text through that piece, while the piece's number fits the table.
void add_token_record(BlockParser& parser, PieceKind kind, std::size_t open, std::size_t end, std::size_t record) {
    add_piece(parser, kind, open, end, static_cast<std::uint32_t>(record));
    const std::size_t piece = parser.memory.pieces.size() - 1;
    if (piece <= UINT32_MAX)
        file_text(parser, filed_token(parser, open, end), parser.token_hash, static_cast<std::uint32_t>(piece));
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

// Adds the memo of the expression at root, and one for the side of an operator between j and a
// side that does not read j; returns the first. A memo for each expression, where there was one
// for each node: a memo read by the copies alone.
std::uint32_t add_memo(FamilyMemory& memory, std::uint32_t root) {
    const std::vector<ExpressionNode>& pool = memory.expressions;
    const ExpressionOp op = pool[root].op;
    ExpressionMemo memo;
    memo.node = root;
    memo.reads_item = reads_name(pool, root, ExpressionOp::item);
    const std::uint32_t left = pool[root].a;
    const std::uint32_t right = root - 1;
    // "&&" and "||" may skip their right side, which a memo would work out.
    if (op >= ExpressionOp::multiply && op != ExpressionOp::logical_and && op != ExpressionOp::logical_or) {
        memo.item_left = pool[left].op == ExpressionOp::item && !reads_name(pool, right, ExpressionOp::item);
        memo.item_right = pool[right].op == ExpressionOp::item && !reads_name(pool, left, ExpressionOp::item);
    }
    const auto at = static_cast<std::uint32_t>(memory.memos.size());
    memory.memos.push_back(memo);
    if (memo.item_left || memo.item_right) {
        ExpressionMemo side;
        side.node = memo.item_left ? right : left;
        memory.memos.push_back(side);
    }
    return at;
}

// Parses an expression into its memo, or finds the same text parsed before for names that
// allow it. A text that begins with "@" is no expression: it is not looked up, so that no
// token's text, which begins with one, is taken for an expression's.
std::string_view parse_shared_expression(BlockParser& parser, std::string_view text, ExpressionNames names,
                                         std::uint32_t& memo) {
    if (!parser.shares_expressions) {
        std::uint32_t root = 0;
        std::string_view why = parse_expression(text, names, parser.memory.expressions, root);
        if (why.empty()) memo = add_memo(parser.memory, root);
        return why;
    }
    const std::uint64_t hash = text_hash(text);
    const FiledText* found = text.starts_with('@') ? nullptr : find_text(parser, text, hash);
    if (found && (names.item || !parser.memory.memos[found->value].reads_item)) {
        memo = found->value;
        return {};
    }
    std::uint32_t root = 0;
    std::string_view why = parse_expression(text, names, parser.memory.expressions, root);
    if (!why.empty()) return why;
    memo = add_memo(parser.memory, root);
    if (!found) file_text(parser, text, hash, memo);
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
        if (i > text_start) parts.push_back({PartKind::text, 0, text.substr(text_start, i - text_start)});
        if (number) {
            parts.push_back({PartKind::number, 0, {}});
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
            parts.push_back({PartKind::value, root, {}});
            i = close + 1;
        }
        text_start = i;
    }
    if (text_start < text.size()) parts.push_back({PartKind::text, 0, text.substr(text_start)});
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
bool items_keep_from_count_to_count(const FamilyMemory& memory, const List& list) {
    for (std::size_t p = list.first_part; p < list.end_part; ++p) {
        const ItemPart& part = memory.parts[p];
        if (part.kind == PartKind::value &&
            reads_name(memory.expressions, memory.memos[part.expression].node, ExpressionOp::count))
            return false;
    }
    return true;
}

// A list token: iter's, with "%{" in its item one with expressions, or with a range.
void parse_list(BlockParser& parser, std::string_view token, std::size_t open, std::size_t end) {
    List list;
    list.token = static_cast<std::uint32_t>(end - open);
    std::string_view rest = token;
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
            if (!parse_token_expression(parser, token, range.substr(0, dots), {}, open, list.first) ||
                !parse_token_expression(parser, token, range.substr(dots + 2), {}, open, list.last))
                return;
            rest = token.substr(bracket + 1);
        }
    }
    std::size_t bar = last_bar(rest);
    list.item = unescape_at(parser, rest.substr(0, bar));
    list.separator = bar == npos ? std::string_view() : unescape_at(parser, rest.substr(bar + 1));
    PieceKind kind = ranged ? PieceKind::ranged_list : holds_expression(list.item) ? PieceKind::item_list : PieceKind::list;
    list.first_part = static_cast<std::uint32_t>(parser.memory.parts.size());
    if (kind != PieceKind::list && !parse_parts(parser, token, list.item, open, true)) return;
    list.end_part = static_cast<std::uint32_t>(parser.memory.parts.size());
    if (ranged || token.find("%{") != npos) parser.memory.plain = false;
    list.grown = no_grown_list;
    if (parser.grows && kind != PieceKind::list && items_keep_from_count_to_count(parser.memory, list)) {
        list.grown = static_cast<std::uint32_t>(parser.memory.grown.size());
        parser.memory.grown.emplace_back();
    }
    parser.memory.lists.push_back(list);
    add_token_record(parser, kind, open, end, parser.memory.lists.size() - 1);
}

// An inline condition's THEN and ELSE: split at the last "|" outside "%{...}", each plain text
// but for its "%@" and its values, whose parts are kept only where one of them has a value.
void parse_choice(BlockParser& parser, std::string_view token, std::string_view rest, std::size_t open,
                  std::size_t end, std::uint32_t condition) {
    std::size_t bar = last_bar(rest);
    Choice choice{static_cast<std::uint32_t>(end - open), condition, unescape_at(parser, rest.substr(0, bar)), {},
                  0, 0, 0, {}};
    if (bar != npos) choice.otherwise = unescape_at(parser, rest.substr(bar + 1));
    if (holds_expression(choice.then) || holds_expression(choice.otherwise)) {
        choice.then_parts = static_cast<std::uint32_t>(parser.memory.parts.size());
        if (!parse_parts(parser, token, choice.then, open, false)) return;
        choice.else_parts = static_cast<std::uint32_t>(parser.memory.parts.size());
        if (!parse_parts(parser, token, choice.otherwise, open, false)) return;
        choice.end_parts = static_cast<std::uint32_t>(parser.memory.parts.size());
    }
    parser.memory.choices.push_back(choice);
    add_token_record(parser, PieceKind::choice, open, end, parser.memory.choices.size() - 1);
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
    parser.pending_condition = add_jump(parser, end - open, root);
    add_piece(parser, PieceKind::line_condition, open, end, static_cast<std::uint32_t>(parser.pending_condition));
}

// The token between the "@" at open and the one at close.
void parse_token(BlockParser& parser, std::size_t open, std::size_t close) {
    std::string_view token = parser.block.substr(open + 1, close - open - 1);
    std::size_t end = close + 1;
    // A token parsed before is found before any other work: where tokens repeat, most are (with
    // the table above, "family line" row, 200 KB: 13.7 -> 12.2 million instructions).
    if (add_parsed_token(parser, open, end)) return;
    // iter would end the token at the "@" of its "%@".
    if (token.find('@') != npos) parser.memory.plain = false;
    if (!room_for_token(parser, end - open, open)) return;
    if (!token.empty() && token[0] == '$') {
        if (std::string_view why = number_token_fault(token); !why.empty())
            note_fault(parser, fault_at(FailureKind::bad_operand, token, why, open));
        parser.memory.numbers.push_back(static_cast<std::uint32_t>(end - open));
        add_token_record(parser, PieceKind::number, open, end, parser.memory.numbers.size() - 1);
        return;
    }
    if (token == "ELSE" || token == "ENDIF" || token.starts_with("IF ")) {
        note_fault(parser, fault_at(FailureKind::misplaced_region, token, {}, open));
        return;
    }
    if (!token.empty() && token[0] != '=' && token[0] != '?') return parse_list(parser, token, open, end);
    parser.memory.plain = false;
    if (token.empty()) {
        add_piece(parser, PieceKind::at_sign, open, end);
    } else if (token[0] == '=') {
        std::uint32_t root = 0;
        if (!parse_token_expression(parser, token, token.substr(1), {}, open, root)) return;
        parser.memory.values.push_back({root, static_cast<std::uint32_t>(end - open), {}});
        add_token_record(parser, PieceKind::value, open, end, parser.memory.values.size() - 1);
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

// The first token of the stretch from position on, ahead of the one at before, that runs
// across a line end, where "@" pairs may have shifted; npos without. Looked for once a token is
// left unclosed, where a search of each token as it was parsed cost more ("distinct family
// line" row at 1 MB, written in windows: 192.9 -> 189.9 million instructions).
std::size_t first_token_across(std::string_view block, std::size_t position, std::size_t before, std::size_t end) {
    for (std::size_t open = block.find('@', position); open < before;) {
        std::size_t close = token_close(block, open, end);
        if (block.substr(open, close - open).find('\n') != npos) return open;
        open = block.find('@', close + 1);
    }
    return npos;
}

// The bytes of the records parsed so far, and of the table that files their texts: the
// vectors' sizes, which the pages they touch follow.
std::size_t record_bytes(const BlockParser& parser) {
    const FamilyMemory& memory = parser.memory;
    return memory.pieces.size() * sizeof(Piece) + memory.values.size() * sizeof(Value) +
           memory.numbers.size() * sizeof(std::uint32_t) + memory.choices.size() * sizeof(Choice) +
           memory.lists.size() * sizeof(List) + memory.jumps.size() * sizeof(Jump) +
           memory.expressions.size() * sizeof(ExpressionNode) + memory.memos.size() * sizeof(ExpressionMemo) +
           memory.parts.size() * sizeof(ItemPart) + memory.unescaped.size() +
           parser.slots.size() * sizeof(std::uint32_t) + parser.filed.size() * sizeof(FiledText);
}

// Whether the parse, at the token that opens at open, has records too large for the bytes it
// has parsed, and gives up; looked at again from check_at, check_every bytes further on.
bool records_outgrow_block(BlockParser& parser, std::size_t open) {
    parser.check_at = open + parser.check_every;
    parser.gave_up = record_bytes(parser) > parser.most_per_byte * open;
    return parser.gave_up;
}

// The text between two region lines: its "@" pair up on their own. A window of it stops ahead
// of the first token before which its pieces reach stop or further with no line condition
// pending, and returns where its pieces end, for the next window to begin; otherwise the
// stretch is parsed to its end, and a parse that looks at its records does so there, the
// check in the branch that ends a window, so that a token costs nothing more for it ("family
// line" row at 200 KB: 9.531 -> 9.429 million instructions, against 9.511 million before any
// check).
std::size_t parse_stretch(BlockParser& parser, std::size_t position, std::size_t end, std::size_t stop = npos) {
    const std::size_t first = position;
    for (;;) {
        std::size_t open = parser.block.find('@', position);
        if (open >= end) break;
        std::size_t close = token_close(parser.block, open, end);
        if (close >= end) {
            Failure failure = fault_at(FailureKind::unclosed_token, {}, {}, open);
            if (std::size_t across = first_token_across(parser.block, first, open, end); across != npos)
                failure.note_at = across;
            note_fault(parser, std::move(failure));
            position = end;
            break;
        }
        add_text(parser, position, open);
        if (parser.text_start >= stop && parser.pending_condition == npos) {
            if (parser.check_every == 0) return parser.text_start;
            if (records_outgrow_block(parser, open)) return end;
            stop = parser.check_at;
        }
        parse_token(parser, open, close);
        position = close + 1;
    }
    add_text(parser, position, end);
    add_text_pieces(parser, end);
    end_pending_condition(parser);
    return end;
}

// The line of block that begins at line_start, without its line end and a carriage return
// before it; line_end is set behind its line end.
std::string_view block_line(std::string_view block, std::size_t line_start, std::size_t& line_end) {
    line_end = std::min(block.find('\n', line_start), block.size() - 1) + 1;
    std::string_view line = block.substr(line_start, line_end - line_start);
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Whether a line of the block is a marker line with blanks around it: a fault of its own, which
// no token runs across.
bool blanks_around_marker(std::string_view line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == '@') &&
           marker_line_with_blanks(line) != MarkerLine::none;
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

// An open region: its "@IF" line and the jumps of its "@IF" and "@ELSE@", if any.
struct OpenRegion {
    std::string_view line;
    std::size_t at;
    std::size_t if_jump;
    std::size_t else_jump = npos;
};

// Adds a region line's piece and matches it with the open regions.
void parse_region_line(BlockParser& parser, PieceKind kind, std::size_t begin, std::size_t end, std::string_view line,
                       std::vector<OpenRegion>& open) {
    parser.memory.plain = false;
    if (!room_for_token(parser, end - begin, begin)) return;
    std::uint32_t index = 0;
    if (kind == PieceKind::region_if) {
        // A region with a bad expression still pairs with its "@ELSE@" and "@ENDIF@".
        std::uint32_t root = 0;
        std::string_view token = line.substr(1, line.size() - 2);
        parse_token_expression(parser, token, line.substr(4, line.size() - 5), {}, begin, root);
        open.push_back({line, begin, add_jump(parser, end - begin, root)});
        index = static_cast<std::uint32_t>(open.back().if_jump);
    } else if (open.empty()) {
        note_unmatched(parser, line, begin);
        return;
    } else if (kind == PieceKind::region_else && open.back().else_jump != npos) {
        note_fault(parser, fault_at(FailureKind::unmatched_region, line, {}, begin));
        return;
    } else if (kind == PieceKind::region_else) {
        open.back().else_jump = add_jump(parser, end - begin, 0);
        index = static_cast<std::uint32_t>(open.back().else_jump);
        add_piece(parser, kind, begin, end, index);
        aim_jump(parser, open.back().if_jump);
        return;
    } else {
        OpenRegion region = open.back();
        open.pop_back();
        aim_jump(parser, region.else_jump == npos ? region.if_jump : region.else_jump);
        index = static_cast<std::uint32_t>(add_jump(parser, end - begin, 0));
    }
    add_piece(parser, kind, begin, end, index);
}

// The bytes that make a pair of a form beyond iter's: "@" before "=", "?", "[", "@", "I" or "E",
// and "%" before "{" or "@". Bits 0 and 1 mark a first byte, "@" and "%"; bits 2 and 3 a second
// byte after each, so that first & second >> 2 tells a pair.
constexpr std::array<std::uint8_t, 256> pair_bytes = [] {
    std::array<std::uint8_t, 256> bytes{};
    for (unsigned char c : std::string_view("=?[@IE")) bytes[c] |= 4;
    for (unsigned char c : std::string_view("{@")) bytes[c] |= 8;
    bytes['@'] |= 1;
    bytes['%'] |= 2;
    return bytes;
}();

// Whether block may use a form beyond iter's: a token that begins with "=", "?", "[", "@", "I"
// or "E", a "%{" or a "%@". A block without copies that has none needs only iter's check for
// faults, where a parse builds a piece for every token; a block with copies is told by its
// first copy, which iter's expansion writes up to such a form (see the block driver). Every
// other byte is read, since a pair has one of its bytes there, and only a byte of some pair has
// its neighbours read.
bool may_hold_family_forms(std::string_view block) {
    auto kind = [block](std::size_t at) { return unsigned{pair_bytes[static_cast<unsigned char>(block[at])]}; };
    for (std::size_t at = 0; at < block.size(); at += 2) {
        unsigned here = kind(at);
        if (here == 0) continue;
        if (at + 1 < block.size() && (here & (kind(at + 1) >> 2)) != 0) return true;
        if (at > 0 && (kind(at - 1) & (here >> 2)) != 0) return true;
    }
    return false;
}

// Empties the records of the block or window parsed before; their vectors keep their room.
void clear_records(FamilyMemory& memory) {
    memory.pieces.clear();
    memory.laid_out = false;
    memory.values.clear();
    memory.numbers.clear();
    memory.choices.clear();
    memory.lists.clear();
    memory.jumps.clear();
    memory.expressions.clear();
    memory.memos.clear();
    memory.parts.clear();
    memory.unescaped.clear();
}

// Parses a block into pieces, regions matched and every token of its forms taken apart; gives
// up, as gave_up tells, once its records take more than most_per_byte bytes for each byte
// parsed, looked at every check_every bytes (npos: never).
Failure parse_pieces(std::string_view block, CountRange range, FamilyMemory& memory, std::size_t check_every,
                     std::size_t most_per_byte, bool& gave_up) {
    // Room for a piece for each token, whose two "@" make a piece of 12 bytes at most 6 bytes
    // for each byte, and for the last text: no growing vector holds its old and new room at
    // once ("family line" row, whose 524,288 tokens and last text are a piece over a power of two:
    // 32.0 -> 21.4 MB with pieces of 16 bytes).
    memory.pieces.reserve(count_bytes(block, '@') / 2 + 2);
    BlockParser parser{block, memory};
    parser.grows = holds_three_counts(range);
    parser.check_at = check_every;
    parser.check_every = check_every;
    parser.most_per_byte = most_per_byte;
    std::vector<OpenRegion> open;
    std::size_t stretch = 0;
    for (std::size_t line_start = 0, line_end = 0; line_start < block.size(); line_start = line_end) {
        std::string_view line = block_line(block, line_start, line_end);
        bool blanks = blanks_around_marker(line);
        if (PieceKind kind = line.starts_with('@') ? region_kind(line) : PieceKind::text;
            kind != PieceKind::text || blanks) {
            parse_stretch(parser, stretch, line_start, parser.check_at);
            if (parser.gave_up) break;
            if (blanks) note_fault(parser, fault_at(FailureKind::blanks_around_marker, line, {}, line_start));
            else parse_region_line(parser, kind, line_start, line_end, line, open);
            stretch = line_end;
        }
    }
    if (!parser.gave_up) parse_stretch(parser, stretch, block.size(), parser.check_at);
    gave_up = parser.gave_up;
    if (gave_up) return {};
    for (const OpenRegion& region : open) note_unmatched(parser, region.line, region.at);
    return std::move(failed(parser.failure) ? parser.failure : parser.unmatched);
}

// Keeps in unmatched the first unmatched region line in text order, which counts only without
// any other fault (see note_unmatched).
void keep_first_unmatched(Failure& unmatched, std::string_view line, std::size_t at) {
    if (!failed(unmatched) || at < unmatched.at) unmatched = fault_at(FailureKind::unmatched_region, line, {}, at);
}

// The first fault of the stretch of block from from to its end, parsed a window of about size
// bytes at a time into memory.
Failure stretch_fault_in_windows(std::string_view block, std::size_t from, std::size_t size, FamilyMemory& memory) {
    for (std::size_t start = from, end = 0; start < block.size(); start = end)
        if (Failure failure = parse_family_window(block, from, start, size, memory, end); failed(failure))
            return failure;
    return {};
}

// A region open while a block's lines are looked at for faults: where its "@IF" line begins,
// and whether it has met its "@ELSE@".
struct OpenRegionLine {
    std::size_t at;
    bool has_else;
};

// The fault of the region line line of kind at line_start, as parse_region_line notes it, with
// the regions open ahead of it, which it opens or closes; an unmatched line, which counts only
// without any other fault, is kept in unmatched. The condition is parsed into pool.
Failure region_line_fault(PieceKind kind, std::string_view line, std::size_t line_start,
                          std::vector<OpenRegionLine>& open, Failure& unmatched, std::vector<ExpressionNode>& pool) {
    if (kind == PieceKind::region_if) {
        std::uint32_t root = 0;
        open.push_back({line_start, false});
        return parse_region_condition(line, line_start, pool, root);
    }
    if (open.empty()) {
        keep_first_unmatched(unmatched, line, line_start);
    } else if (kind == PieceKind::region_else && open.back().has_else) {
        return fault_at(FailureKind::unmatched_region, line, {}, line_start);
    } else if (kind == PieceKind::region_else) {
        open.back().has_else = true;
    } else {
        open.pop_back();
    }
    return {};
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

std::size_t token_size(const FamilyMemory& memory, const Piece& piece) {
    switch (piece.kind) {
    case PieceKind::text:
    case PieceKind::long_text:
    case PieceKind::end: return 0;
    case PieceKind::at_sign: return 2;
    case PieceKind::number: return memory.numbers[piece.index];
    case PieceKind::value: return memory.values[piece.index].token;
    case PieceKind::choice: return memory.choices[piece.index].token;
    case PieceKind::list:
    case PieceKind::item_list:
    case PieceKind::ranged_list: return memory.lists[piece.index].token;
    case PieceKind::line_condition:
    case PieceKind::region_if:
    case PieceKind::region_else:
    case PieceKind::region_end: return memory.jumps[piece.index].token;
    }
    return 0;
}

bool holds_region_lines(std::string_view block) {
    for (std::size_t line_start = 0, line_end = 0; line_start < block.size(); line_start = line_end) {
        std::string_view line = block_line(block, line_start, line_end);
        if ((line.starts_with('@') && region_kind(line) != PieceKind::text) || blanks_around_marker(line)) return true;
    }
    return false;
}

bool map_region_lines(std::string_view block, std::vector<RegionLine>& regions) {
    regions.clear();
    std::vector<std::uint32_t> open;  // the last region line of each open region: its "@IF" or "@ELSE@"
    for (std::size_t line_start = 0, line_end = 0; line_start < block.size(); line_start = line_end) {
        std::string_view line = block_line(block, line_start, line_end);
        if (blanks_around_marker(line)) return false;
        const PieceKind kind = line.starts_with('@') ? region_kind(line) : PieceKind::text;
        if (kind == PieceKind::text) continue;
        const auto index = static_cast<std::uint32_t>(regions.size());
        if (kind != PieceKind::region_if) {
            if (open.empty() || (kind == PieceKind::region_else && regions[open.back()].kind == kind)) return false;
            regions[open.back()].match = index;
            open.pop_back();
        }
        if (kind != PieceKind::region_end) open.push_back(index);
        regions.push_back({static_cast<std::uint32_t>(line_start), static_cast<std::uint32_t>(line_end), index, kind});
    }
    return open.empty();
}

std::string_view region_line_text(std::string_view block, const RegionLine& line) {
    std::size_t line_end = 0;
    return block_line(block, line.at, line_end);
}

Failure parse_region_condition(std::string_view line, std::size_t at, std::vector<ExpressionNode>& pool,
                               std::uint32_t& root) {
    pool.clear();
    const std::string_view why = parse_expression(line.substr(4, line.size() - 5), {}, pool, root);
    if (why.empty()) return {};
    return fault_at(FailureKind::bad_expression, line.substr(1, line.size() - 2), why, at);
}

Failure parse_family_window(std::string_view block, std::size_t from, std::size_t start, std::size_t size,
                            FamilyMemory& memory, std::size_t& end) {
    clear_records(memory);
    BlockParser parser{block, memory};
    parser.text_start = start;
    parser.counted = start;
    parser.shares_expressions = holds_three_counts(memory.range);
    // The table made at once for about as many texts as a window files, not grown to that size
    // in every window ("distinct family line" row at 1 MB: 177.3 -> 172.1 million instructions),
    // and for a small block's bytes alone ("long ranged list": 2.352 -> 2.302 million).
    // A window that files few texts pays for the table's zeroing, 16 KB, which callgrind counts
    // a byte at a time ("family line" at 200 KB: 9.17 -> 9.39 million; a quarter of the table,
    // 9.23 million, and 175.2 million on the first).
    const std::size_t most = std::min(size, block.size() - start);
    parser.slots.assign(std::bit_ceil(std::max<std::size_t>(64, most / 4)), 0);
    parser.filed.reserve(most / 8);
    end = parse_stretch(parser, start, block.size(), size < block.size() - start ? start + size : npos);
    // The window is written from its own view of the block.
    for (Jump& jump : memory.jumps) jump.at -= start;
    // The whole parse looks for an unclosed token's note from where the stretch begins, the
    // window's parse from the window.
    if (parser.failure.kind == FailureKind::unclosed_token && start != from) {
        const std::size_t across = first_token_across(block, from, parser.failure.at, block.size());
        parser.failure.note_at = across == npos ? no_place : across;
    }
    return std::move(parser.failure);
}

Failure find_block_fault_in_windows(std::string_view block, std::size_t size, FamilyMemory& memory) {
    // The whole parse's walk over the lines (see parse_pieces): a stretch ends at a region line,
    // a marker line with blanks around it, or the block's end, and faults come in block order,
    // so that the first found is the first.
    std::vector<OpenRegionLine> open;
    Failure unmatched;
    std::vector<ExpressionNode> pool;
    std::size_t stretch = 0;
    for (std::size_t line_start = 0, line_end = 0; line_start < block.size(); line_start = line_end) {
        const std::string_view line = block_line(block, line_start, line_end);
        const bool blanks = blanks_around_marker(line);
        const PieceKind kind = line.starts_with('@') ? region_kind(line) : PieceKind::text;
        if (kind == PieceKind::text && !blanks) continue;
        if (Failure failure = stretch_fault_in_windows(block.substr(0, line_start), stretch, size, memory);
            failed(failure))
            return failure;
        stretch = line_end;
        if (blanks) return fault_at(FailureKind::blanks_around_marker, line, {}, line_start);
        if (Failure failure = region_line_fault(kind, line, line_start, open, unmatched, pool); failed(failure))
            return failure;
    }
    if (Failure failure = stretch_fault_in_windows(block, stretch, size, memory); failed(failure)) return failure;
    for (const OpenRegionLine& region : open) {
        std::size_t line_end = 0;
        keep_first_unmatched(unmatched, block_line(block, region.at, line_end), region.at);
    }
    return unmatched;
}

Failure parse_family_block(std::string_view block, CountRange range, FamilyMemory& memory) {
    bool gave_up = false;
    return parse_family_block_within(block, range, npos, 0, memory, gave_up);
}

Failure parse_family_block_within(std::string_view block, CountRange range, std::size_t check_every,
                                  std::size_t most_per_byte, FamilyMemory& memory, bool& gave_up) {
    gave_up = false;
    memory.windowed = false;
    memory.plain = true;
    memory.grown.clear();  // lists of the block before, which may be as long as a copy
    bool copies = range.first <= range.last;
    if (!copies && !may_hold_family_forms(block)) return find_counted_copy_fault(block);
    // A block left to iter's expansion reads none of the others: they are emptied only for a
    // parse ("many blocks" family row: about 3 million instructions).
    clear_records(memory);
    return parse_pieces(block, range, memory, check_every, most_per_byte, gave_up);
}

}  // namespace argforge
