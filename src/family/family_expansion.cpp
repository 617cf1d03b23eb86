#include "family/family_expansion.h"

#include <vector>

namespace argforge {

namespace {

// How many bytes of a block a window takes, about: the records of one window are held at a
// time, where the whole parse of a 5 MB line of tokens that all differ held them all ("distinct
// family line" row, written for two counts: 95,184 -> 17,376 KB peak). Test builds make it
// tiny, so that small blocks are written in many windows.
#ifdef ARGFORGE_SMALL_BUFFERS
constexpr std::size_t window_size = 5;
#else
constexpr std::size_t window_size = 1 << 14;
#endif

// The bytes of records for each byte of a block that the whole parse of a block written for
// three counts or more may hold, beyond which it gives up for windows. The whole parse of a
// 5 MB line of tokens that all differ holds about 14 bytes of records a byte, of the "family
// line" row about 1.2. With 4, the largest whole parse kept, a line of such tokens each with
// 160 bytes of text, peaks at 42.4 MB for N = 5 (about 7 bytes a template byte beyond the
// block, the output's buffers included); with 155 bytes it gives up, 16.0 MB. The vectors may
// hold up to twice their size, so the bound is kept well under 8.
constexpr std::size_t most_record_bytes = 4;

// The items less one that list writes for count, or false when they cannot be worked out: a
// list without a range writes count items.
bool list_span(const FamilyMemory& memory, const List& list, std::int64_t count, std::int32_t count_limit,
               std::int64_t& first, std::int64_t& last) {
    first = 1;
    last = count;
    if (list.first == no_bounds) return true;
    const ExpressionValues values{count, count_limit, 0};
    return evaluate_expression(memory.expressions, memory.memos[list.first].node, values, first) == ValueFault::none &&
           evaluate_expression(memory.expressions, memory.memos[list.last].node, values, last) == ValueFault::none;
}

// Whether the lists of the window parsed into memory may write far more than its bytes for the
// counts of counts: each list's items, at least its item's and separator's bytes each, once for
// each record; a range that cannot be worked out counts as far more. Bounds that do not read i
// are worked out once for both counts (with this, "distinct family line" row at 1 MB: 172.1 ->
// 178.5 million instructions; 184.9 million where each list's piece was looked at for each
// count, and "family line" at 200 KB 11.0 million, where it is 9.39 million now).
bool window_may_write_long_lists(const FamilyMemory& memory, CountRange counts, std::int32_t count_limit,
                                 std::size_t window_bytes) {
    const std::uint64_t most = window_bytes + (std::uint64_t{1} << 16);
    std::uint64_t bytes = 0;
    for (const List& list : memory.lists) {
        const bool reads_count = list.first == no_bounds ||
                                 reads_name(memory.expressions, memory.memos[list.first].node, ExpressionOp::count) ||
                                 reads_name(memory.expressions, memory.memos[list.last].node, ExpressionOp::count);
        for (std::int64_t count = counts.first;; count = counts.last) {
            std::int64_t first = 0;
            std::int64_t last = 0;
            if (!list_span(memory, list, count, count_limit, first, last)) return true;
            if (last >= first) {
                const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
                if (span >= most) return true;
                bytes += (span + 1) * (list.item.size() + list.separator.size() + 1);
                if (bytes > most) return true;
            }
            if (!reads_count || count == counts.last) break;
        }
    }
    return false;
}

// Where the stretch of block ahead of memory's region line next ends: at that line, or at the
// block's end past the last one.
std::size_t stretch_end(std::string_view block, const FamilyMemory& memory, std::size_t next) {
    return next < memory.regions.size() ? memory.regions[next].at : block.size();
}

// Where the stretch ahead of memory's region line next begins: behind the line before it.
std::size_t stretch_start(const FamilyMemory& memory, std::size_t next) {
    return next == 0 ? 0 : memory.regions[next - 1].end;
}

// The first fault of the windows of block's stretch ahead of memory's region line next, from
// start on; memory keeps the last one's records.
Failure fault_from(std::string_view block, std::size_t next, std::size_t start, FamilyMemory& memory) {
    const std::string_view stretch = block.substr(0, stretch_end(block, memory, next));
    const std::size_t from = stretch_start(memory, next);
    for (std::size_t end = 0; start < stretch.size(); start = end)
        if (Failure failure = parse_family_window(stretch, from, start, window_size, memory, end); failed(failure))
            return failure;
    return {};
}

// Parses the condition of block's "@IF" line line into pool; its fault as the whole parse
// reports it.
Failure parse_condition(std::string_view block, const RegionLine& line, std::vector<ExpressionNode>& pool,
                        std::uint32_t& root) {
    return parse_region_condition(region_line_text(block, line), line.at, pool, root);
}

// The first fault of block from start, in the stretch ahead of memory's region line first, up to
// its region line last (the block's end for their count): of the windows of the stretches
// between, and of the conditions of the "@IF" lines met, as the whole parse parses branches no
// copy takes. These are in block order, as the whole parse meets them, and a block whose region
// lines map has no fault of region lines: where all ahead of start parsed without a fault, the
// first fault found is the whole parse's.
Failure fault_between(std::string_view block, std::size_t start, std::size_t first, std::size_t last,
                      FamilyMemory& memory, std::vector<ExpressionNode>& pool) {
    for (std::size_t next = first;; ++next) {
        if (Failure failure = fault_from(block, next, start, memory); failed(failure)) return failure;
        if (next >= last) return {};
        const RegionLine& line = memory.regions[next];
        std::uint32_t root = 0;
        if (line.kind == PieceKind::region_if)
            if (Failure failure = parse_condition(block, line, pool, root); failed(failure)) return failure;
        start = line.end;
    }
}

// A copy written a window at a time: its count, whether it holds the block's last count's copy
// too, whether the whole block is known to parse, and where its line shifts go, if anywhere,
// and where in out it began, which they count from.
struct WindowCopy {
    std::int64_t count;
    std::int32_t count_limit;
    bool hold;
    bool checked;
    std::vector<LineShift>* shifts;
    std::size_t copy_start;
};

// Moves the line shifts of a window from shifts[first] on to the copy's places: the copy writer
// notes them in the window and its output. Within a window they come out as from the whole
// parse's copy, for a window begins where a piece does, whose line ends the copy writer counts
// from there, as their difference is what it notes.
void place_window_shifts(const WindowCopy& copy, std::size_t first, std::size_t window_at, std::size_t written) {
    for (std::size_t k = first; k < copy.shifts->size(); ++k) {
        (*copy.shifts)[k].copy_at += written - copy.copy_start;
        (*copy.shifts)[k].block_at += window_at;
    }
}

// Notes the line shift of a copy that passes block's bytes from..to, region lines or a branch
// it skips, writing nothing: where they hold a line end, the copy's line ends and the block's
// part ways further, as the copy writer notes it for a region line's piece or jump.
void note_passed_lines(std::string_view block, std::size_t from, std::size_t to, const WindowCopy& copy,
                       const std::string& out) {
    if (copy.shifts && block.substr(from, to - from).find('\n') != npos)
        copy.shifts->push_back({out.size() - copy.copy_start, to});
}

// The failure to report for a fault of value that a copy met ahead of start in the stretch
// ahead of memory's region line next: the first fault of syntax behind it, which the whole
// parse reports before any copy, where the block is not known to parse, else the fault of
// value itself. All ahead of start parsed, only the rest is, a window at a time.
Failure value_fault_behind(std::string_view block, std::size_t start, std::size_t next, const WindowCopy& copy,
                           FamilyMemory& memory, std::vector<ExpressionNode>& pool, Failure value_fault) {
    if (copy.checked) return value_fault;
    if (Failure failure = fault_between(block, start, next, memory.regions.size(), memory, pool); failed(failure))
        return failure;
    return value_fault;
}

// Appends the copy of the stretch of block from start up to memory's region line next to out, a
// window at a time, and when the copy holds, the copy for the block's last count to memory.held
// from the same windows' records, while it takes no more than the block and no window of the
// first copy writes more than its bytes. Returns the first fault of the copy, as its whole
// parse and copy would report it; a fault of the held copy only ends its holding.
Failure write_stretch(std::string_view block, std::size_t start, std::size_t next, WindowCopy& copy, std::string& out,
                      FamilyMemory& memory, std::vector<ExpressionNode>& pool) {
    const std::string_view stretch = block.substr(0, stretch_end(block, memory, next));
    // The copy's state in locals, which the compiler keeps in registers across the window's calls
    // ("distinct family line" row: 803.35 -> 803.17 million instructions, as before the stretches).
    const std::int64_t count = copy.count;
    const std::int32_t count_limit = copy.count_limit;
    bool hold = copy.hold;
    bool checked = copy.checked;
    const std::size_t from = stretch_start(memory, next);
    for (std::size_t end = 0; start < stretch.size(); start = end) {
        // The windows ahead parsed, and the branches skipped before: a fault here is the first.
        if (Failure failure = parse_family_window(stretch, from, start, window_size, memory, end); failed(failure))
            return failure;
        const std::string_view window = stretch.substr(start, end - start);
        // A long list is written only once the rest of the block is known to parse: the whole
        // parse would report a fault behind it without writing it, which may take long.
        if (!checked &&
            window_may_write_long_lists(memory, {count, hold ? memory.range.last : count}, count_limit, window.size())) {
            if (Failure failure = fault_between(block, end, next, memory.regions.size(), memory, pool); failed(failure))
                return failure;
            checked = true;
            // The window's records again, in place of the last window's.
            if (Failure failure = parse_family_window(stretch, from, start, window_size, memory, end); failed(failure))
                return failure;
        }
        const std::size_t written = out.size();
        const std::size_t noted = copy.shifts ? copy.shifts->size() : 0;
        if (Failure failure = expand_family_pieces(window, count, count_limit, out, memory, copy.shifts);
            failed(failure)) {
            // The copy writer's place is the window's.
            if (failure.at != no_place) failure.at += start;
            copy.checked = checked;
            return value_fault_behind(block, end, next, copy, memory, pool, std::move(failure));
        }
        if (copy.shifts) place_window_shifts(copy, noted, start, written);
        // A window that writes more than its bytes (a long list) is not held, so that what is held
        // stays within about the block and a window's copy, never a second copy of a long list
        // ("long numbered list" row, copies of 26 MB: 78,140 KB peak held, 36,204 KB not).
        if (hold && out.size() - written > window.size()) hold = false;
        if (hold &&
            failed(expand_family_pieces(window, memory.range.last, count_limit, memory.held, memory, nullptr)))
            hold = false;
        if (hold && memory.held.size() > block.size()) hold = false;
        // The last count's copy is then written again, windows and all, when its turn comes.
        if (!hold && memory.held.capacity() != 0) std::string().swap(memory.held);
    }
    copy.hold = hold;
    copy.checked = checked;
    return {};
}

// The failure of the condition of block's "@IF" line line that met fault while a copy was
// written, as the copy writer reports it.
Failure condition_value_failure(std::string_view block, const RegionLine& line, ValueFault fault) {
    const std::string_view text = region_line_text(block, line);
    return value_failure(fault, text.substr(1, text.size() - 2), {}, line.at);
}

// The region line behind which a copy goes on from memory's region line next: the line itself,
// or where its "@IF" condition fails for the copy's count, or for an "@ELSE@", its match. Returns
// the fault of the condition to report, as write_stretch does.
Failure region_goes_on(std::string_view block, std::size_t next, const WindowCopy& copy, FamilyMemory& memory,
                       std::vector<ExpressionNode>& pool, std::size_t& on) {
    const RegionLine& line = memory.regions[next];
    on = line.kind == PieceKind::region_end ? next : line.match;
    if (line.kind != PieceKind::region_if) return {};
    std::uint32_t root = 0;
    std::int64_t value = 0;
    if (Failure failure = parse_condition(block, line, pool, root); failed(failure)) return failure;
    if (ValueFault fault = evaluate_expression(pool, root, {copy.count, copy.count_limit, 0}, value);
        fault != ValueFault::none)
        return value_fault_behind(block, line.end, next + 1, copy, memory, pool,
                                  condition_value_failure(block, line, fault));
    if (value != 0) on = next;
    return {};
}

// Appends block's copy for count to out, a window at a time, stretch by stretch between its
// region lines, whose conditions are worked out here; and when hold, the copy for the block's
// last count to memory.held (see write_stretch). Where the block is not known to parse (checked),
// the branches the copy skips are parsed too. Returns the first fault of the copy as the whole
// parse and its copy would report it, and sets plain for a block of iter's forms alone, which
// the parse leaves to iter's expansion: what was appended to out is then the caller's to take
// back.
Failure write_windows(std::string_view block, std::int64_t count, std::int32_t count_limit, std::string& out,
                      FamilyMemory& memory, bool hold, bool checked, std::vector<LineShift>* shifts, bool& plain) {
    memory.held.clear();
    memory.plain = true;  // until a window's parse meets a form beyond iter's
    WindowCopy copy{count, count_limit, hold, checked, shifts, out.size()};
    std::vector<ExpressionNode> pool;
    for (std::size_t start = 0, next = 0;; start = memory.regions[next].end, ++next) {
        if (Failure failure = write_stretch(block, start, next, copy, out, memory, pool); failed(failure))
            return failure;
        if (next == memory.regions.size()) break;
        std::size_t on = next;
        if (Failure failure = region_goes_on(block, next, copy, memory, pool, on); failed(failure)) return failure;
        if (on != next && !copy.checked)
            if (Failure failure = fault_between(block, memory.regions[next].end, next + 1, on, memory, pool);
                failed(failure))
                return failure;
        // Where the copy goes on behind an "@ENDIF@" it jumps to, it passes the lines ahead of
        // it, then the line itself, as the copy writer's jump and piece.
        const RegionLine& line = memory.regions[next];
        const RegionLine& target = memory.regions[on];
        if (on == next || target.kind == PieceKind::region_else) {
            note_passed_lines(block, line.at, target.end, copy, out);
        } else {
            note_passed_lines(block, line.at, target.at, copy, out);
            note_passed_lines(block, target.at, target.end, copy, out);
        }
        next = on;
    }
    plain = memory.plain && memory.regions.empty();
    memory.plain = false;
    memory.held_ready = copy.hold;
    return {};
}

}  // namespace

Failure prepare_family_block(std::string_view block, CountRange range, FamilyMemory& memory) {
    const bool copies = range.first <= range.last;
    const bool few = copies && !holds_three_counts(range);
    // A larger block could need more records than the whole parse can number, which fails; a
    // block for three counts or more within a window keeps its whole parse, which looks at its
    // records only past a window's bytes.
    memory.regions.clear();
    if ((!few && block.size() <= window_size) || block.size() >= UINT32_MAX)
        return parse_family_block(block, range, memory);
    if (!few) {
        // Three counts or more, or none: the whole parse is kept where its records stay small,
        // tokens written again being held once ("family line" row at N = 5: 0.108 s, 19.0 MB,
        // as before), and given up for windows parsed again for each copy where they outgrow the
        // block ("distinct family line" at N = 5: 0.72 s, 114.9 MB -> 0.34 s, 13.5 MB; its iter
        // twin 0.31 s, 45.6 MB). Parsing again costs where copies are many: at N = 50, 1.04 ->
        // 2.36 s (the twin 5.56 s).
        bool gave_up = false;
        Failure failure = parse_family_block_within(block, range, window_size, most_record_bytes, memory, gave_up);
        if (!gave_up) return failure;
        memory = FamilyMemory{};  // the records given up, which may be many
    }
    // A block with region lines is written in windows too, its region lines mapped here, 16
    // bytes each, and their conditions worked out between the windows, where its whole parse
    // held about 12 bytes of records a byte (a 5 MB block of regions, a line of family tokens in
    // each "@IF" branch, at N = 2: 0.71 s, 68.0 MB -> 0.17 s, 14.0 MB; its iter twin 0.20 s,
    // 24.4 MB). A block of regions within a window keeps its whole parse, which its second copy
    // reads again, where windows would parse it again ("dense conditions" row's block, 6 KB, at
    // N = 1: 523,748 instructions parsed whole, 781,198 in windows).
    if (block.size() <= window_size && holds_region_lines(block)) return parse_family_block(block, range, memory);
    if (block.size() > window_size && !map_region_lines(block, memory.regions)) {
        // A region line unmatched, or a marker line with blanks around it: a fault, found a window
        // at a time, a fault of syntax ahead of it first ("distinct family line" in an "@IF"
        // region, an unmatched "@ENDIF@" behind it, at N = 1: 95.3 MB, 0.21 s -> 12.0 MB,
        // 0.05 s). The whole parse stays for a fault the windows would miss, which none should be.
        if (Failure failure = find_block_fault_in_windows(block, window_size, memory); failed(failure)) return failure;
        return parse_family_block(block, range, memory);
    }
    if (!copies) {
        // A block without copies is only looked at for faults, a window at a time: the first
        // found is the whole parse's ("distinct family line" in a block for counts 3..2: 0.64 s,
        // 95.0 MB -> 0.10 s, 11.8 MB; with "@=(@" at its end, found by the whole parse before,
        // 0.24 s, 100.7 MB -> 0.06 s, 12.0 MB).
        std::vector<ExpressionNode> pool;
        return fault_between(block, 0, 0, memory.regions.size(), memory, pool);
    }
    memory.windowed = true;
    memory.plain = false;
    memory.range = range;
    memory.held_ready = false;
    memory.grown.clear();
    return {};
}

Failure expand_family_windows(std::string_view block, std::int64_t count, std::int32_t count_limit, std::string& out,
                              FamilyMemory& memory, CountedCopyMemory& counted_copy, std::vector<LineShift>* shifts) {
    if (memory.held_ready && count == memory.range.last) {
        out.append(memory.held);
        // Held no longer than its block's copies, whatever blocks come after.
        std::string().swap(memory.held);
        memory.held_ready = false;
        return {};
    }
    const std::size_t start = out.size();
    const std::size_t noted = shifts ? shifts->size() : 0;
    // A second count's copy is written only after the first, whose windows all parsed.
    const bool first = count == memory.range.first;
    // The copy for the second of two counts is held; for more counts, every copy after the
    // first is written from windows parsed again, as iter reads its block again. A copy with line
    // shifts, or one whose region lines may take another way than the first's, is not held.
    // A run with line directives is written in windows too, the shifts noted window by window
    // (the same 5 MB block of regions with them at N = 2: 0.65 s, 68.1 MB -> 0.18 s, 19.4 MB).
    const bool hold = first && count != memory.range.last && count + 1 == memory.range.last && !shifts &&
                      memory.regions.empty();
    // A block within a window with line shifts keeps the whole parse, which its second copy reads
    // again ("short conditions" row's block, 5 KB, at N = 1: 832,215 instructions parsed whole,
    // 1,288,285 in windows).
    const bool whole = shifts && block.size() <= window_size;
    bool plain = false;
    Failure failure = whole ? Failure{}
                            : write_windows(block, count, count_limit, out, memory, hold, !first, shifts, plain);
    if (!whole && !plain && !failed(failure)) return {};
    out.resize(start);
    if (shifts) shifts->resize(noted);
    memory.held_ready = false;
    std::string().swap(memory.held);
    // A fault is found in windows, as the whole parse and its copy would report it, where the
    // whole block was parsed for it: "distinct family line" with "@=(@" at its end, at N = 1
    // 97.4 MB, 0.24 s -> 17.6 MB, 0.06 s (the copy and the held copy ahead of the fault), at
    // N = 5 109.9 MB, 0.26 s -> 13.9 MB, 0.06 s; with "@=1/i@" at its end, met in the first
    // copy, the same; with "@=1/i@" at its start, the rest parsed for "@=(@" at its end, at
    // N = 1 101.1 MB, 0.19 s -> 11.8 MB, 0.05 s.
    if (failed(failure)) {
        memory.plain = false;
        return failure;
    }
    // A block of iter's forms alone, and a block within a window with line shifts, are written
    // from the whole parse.
    if (Failure parsed = parse_family_block(block, memory.range, memory); failed(parsed)) return parsed;
    return expand_family(block, count, count_limit, out, memory, counted_copy, shifts);
}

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
    return value_failure(fault, line.substr(1, line.size() - 2), {}, 0);
}

}  // namespace argforge
