#include "driver/block_driver.h"

#include "counted_copy/token_expansion.h"
#include "driver/line_directives.h"
#include "family/family_expansion.h"
#include "io/line_reader.h"
#include "parameter_lists/macro_expansion.h"
#include "text/text.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace argforge {

namespace {

// How much of a block a copy made by lines takes at a time: a choice, near a page, so that the
// output is written as it fills instead of held for a whole copy ("wide 4 MB" parlex row: about
// 20% faster than a whole copy at a time, where a new page is dear). Test builds make it tiny.
#ifdef ARGFORGE_SMALL_BUFFERS
constexpr std::size_t copy_slice_size = 7;
#else
constexpr std::size_t copy_slice_size = 1 << 12;
#endif

// The memory each mode's expansion uses again from copy to copy.
struct CopyMemory {
    CountedCopyMemory counted_copy;  // iter's, and family's for a block of iter's forms alone
    ExpansionMemory parameter_lists;
    FamilyMemory family;
};

// What a run keeps from line to line.
struct DriverRun {
    Mode mode;
    const BlockDescription& description;
    std::int32_t count_limit;
    LineReader reader;
    Output& output;
    LineDirectives directives;
    CodeScan code = {};                  // what the output so far leaves at its end, for directives
    bool output_begun = false;           // the first directive is wanted, behind a byte order mark
    bool directive_waiting = false;      // a directive waits for text, at a line start where it may stand
    std::uint64_t waiting_line = 0;      // its line, for the line start it was wanted at
    std::string block = {};
    CopyMemory memory = {};
    std::string copy = {};               // a copy that gets line directives inside
    std::vector<LineShift> shifts = {};  // and where it needs them
    bool ends_last_line = true;          // false once an end marker was the last line, without a line end
    bool lines_waiting = false;          // ordinary lines appended and not written yet
};

// A line without its line end and the carriage return of a CRLF line end.
std::string_view line_text(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Whether line, with or without its line end, is the marker; a whole-line marker may keep the
// carriage return of a CRLF line end.
bool is_marker(const DriverRun& run, std::string_view line, std::string_view marker) {
    return run.description.markers_are_prefixes ? line.starts_with(marker) : line_text(line) == marker;
}

bool is_start_marker(const DriverRun& run, std::string_view line) {
    std::string_view ranged = run.description.ranged_start;
    return is_marker(run, line, run.description.start_marker) || (!ranged.empty() && line.starts_with(ranged));
}

// A start or end marker line, or a region line, with blanks or tabs around it, as a failure at
// the line that begins at line_at; none for any other line.
Failure blanks_around_marker(const DriverRun& run, std::string_view line, std::uint64_t line_at) {
    if (!run.description.blanks_around_markers_fail) return {};
    std::string_view text = line_text(line);
    // A line with neither a blank nor a tab at either end, as nearly every marker line, is told
    // at once ("many blocks" family row, 100,000 start marker lines: about 12 of 694.7 million
    // instructions).
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (text.empty() || (!blank(text.front()) && !blank(text.back()))) return {};
    if (marker_line_with_blanks(text) == MarkerLine::none) return {};
    return {FailureKind::blanks_around_marker, std::string(text), {}, line_at};
}

// A line (with its line end) that is a start marker, or a start or end marker with blanks or
// tabs around it, as a failure at line_at; none for any other.
Failure marker_fault(const DriverRun& run, std::string_view line, std::uint64_t line_at) {
    if (Failure blanks = blanks_around_marker(run, line, line_at); failed(blanks)) return blanks;
    if (is_start_marker(run, line)) return {FailureKind::nested_block, std::string(line_text(line)), {}, line_at};
    return {};
}

// The line of the block that begins at line, with its line end.
std::string_view block_line(const DriverRun& run, std::size_t line) {
    std::string_view block = run.block;
    return block.substr(line, std::min(block.find('\n', line), block.size() - 1) + 1 - line);
}

// Where the first line of the block that begins with marker, blanks and tabs ahead of it
// allowed, and that marker_fault finds at fault, begins; npos without.
std::size_t find_marker_fault(const DriverRun& run, std::string_view marker) {
    std::string_view block = run.block;
    for (std::size_t line = find_line_starting_with(block, 0, marker, true); line != std::string_view::npos;) {
        std::string_view text = block_line(run, line);
        if (failed(marker_fault(run, text, 0))) return line;
        line = find_line_starting_with(block, line + text.size(), marker, true);
    }
    return std::string_view::npos;
}

// The first of the block's lines that is a start marker, or a start or end marker with blanks
// or tabs around it, as a failure at its line; none without. Places, not failures, are
// compared, so that a block without such a line builds no failure ("many blocks" family row:
// 23.7 -> 18.1 million instructions here).
Failure find_misplaced_marker(const DriverRun& run, std::uint64_t block_at) {
    std::size_t line = find_marker_fault(run, run.description.line_prefix);
    if (run.description.blanks_around_markers_fail) line = std::min(line, find_marker_fault(run, run.description.end_marker));
    if (line == std::string_view::npos) return {};
    return marker_fault(run, block_line(run, line), block_at + line);
}

// A directive waits for the output's next text, which append_text writes it in front of.
void wait_with_directive(DriverRun& run, std::uint64_t line) {
    run.directive_waiting = true;
    run.waiting_line = line;
}

// The first directive goes behind a byte order mark, which compilers skip only as a file's
// first bytes; returns the rest of text, the first text of the output.
std::string_view begin_output(DriverRun& run, std::string_view text) {
    if (run.output_begun) return text;
    run.output_begun = true;
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.starts_with(byte_order_mark)) {
        run.output.text.append(byte_order_mark);
        text.remove_prefix(byte_order_mark.size());
    }
    wait_with_directive(run, 1);
    return text;
}

// Every directive of a run is wanted here, at the end of the output, which is at a line start
// wanted to have this line. It is written only in front of the output's next text: a later
// directive wanted before any takes its place, since a directive right before another sets no
// line; inside a continued line or a raw string literal it waits for the first line start
// after them.
void append_directive(DriverRun& run, std::uint64_t line) {
    if (!run.directives.wanted) return;
    begin_output(run, {});
    wait_with_directive(run, line);
}

// Appends whole lines of output; with directives, a waiting directive goes at the first line
// start in text where it may stand, numbered for the lines passed since it was wanted.
void append_text(DriverRun& run, std::string_view text) {
    if (!run.directives.wanted) {
        run.output.text.append(text);
        return;
    }
    text = begin_output(run, text);
    if (run.directive_waiting && !text.empty()) {
        std::size_t place = scan_to_directive_place(run.code, text);
        std::string_view passed = text.substr(0, place);
        run.output.text.append(passed);
        run.waiting_line += static_cast<std::uint64_t>(std::count(passed.begin(), passed.end(), '\n'));
        if (place == std::string_view::npos) return;
        append_line_directive(run.output.text, run.waiting_line, run.directives);
        run.directive_waiting = false;
        text.remove_prefix(place);
    }
    scan_code(run.code, text);
    run.output.text.append(text);
}

// The directive that waits at the end of the output, where no text follows it, when it may stand there.
void end_output(DriverRun& run) {
    if (!run.directives.wanted) return;
    begin_output(run, {});
    if (run.directive_waiting && directive_may_stand(run.code))
        append_line_directive(run.output.text, run.waiting_line, run.directives);
    run.directive_waiting = false;
}

// Whatever waits in memory goes out before a read that may wait, and ordinary lines that wait
// go out before a block is read and expanded: a read of a pipe returns what is there, so nothing
// that argforge has made waits behind a read or an expansion, and a reader of the output gets
// it at once; yet a template costs one write for each read, not one for each line, and
// neighbouring blocks one write for each chunk ("many blocks" rows: a write before every block
// made them 5 times slower).
Failure write_waiting(DriverRun& run) {
    run.lines_waiting = false;
    return run.output.text.empty() ? Failure{} : write_now(run.output);
}

// Reads the lines after the start marker at marker_at up to the end marker into the block,
// line ends included; the block starts at block_at.
Failure read_block(DriverRun& run, std::uint64_t marker_at, std::uint64_t block_at) {
    run.block.clear();
    for (std::string_view line; gather_lines_until(run.reader, run.description.end_marker, run.block, line);) {
        if (is_marker(run, line, run.description.end_marker)) {
            run.ends_last_line = run.ends_last_line && line.ends_with('\n');
            return run.description.nested_start_fails ? find_misplaced_marker(run, block_at) : Failure{};
        }
        run.block.append(line);
    }
    if (run.reader.failed) return read_failure(run.reader);
    if (run.description.nested_start_fails)
        if (Failure misplaced = find_misplaced_marker(run, block_at); failed(misplaced)) return misplaced;
    return {FailureKind::no_end_marker, {}, {}, marker_at};
}

// The counts the block behind the start marker line, one that is_start_marker took, is written
// for; a ranged marker's range is worked out here, before anything of the block.
Failure block_range(const DriverRun& run, std::string_view marker, std::uint64_t marker_at, CountRange& range) {
    range = {0, run.count_limit};
    // The start marker itself has the whole range, without a parse ("many blocks" family row:
    // about 4.5 million instructions); a start marker line not ranged is the marker itself, told
    // by one comparison, where comparing it with the marker took two (635.4 -> 632.6 million).
    if (run.description.ranged_start.empty() || !marker.starts_with(run.description.ranged_start)) return {};
    Failure failure = parse_block_range(line_text(marker), run.count_limit, range);
    failure.at = marker_at;
    return failure;
}

// A failure at a place in the block that starts at block_at, placed in the template.
Failure placed_in_template(Failure failure, std::uint64_t block_at) {
    if (failure.at != no_place) failure.at += block_at;
    if (failure.note_at != no_place) failure.note_at += block_at;
    return failure;
}

// Parses the block once, before any copy, where the mode's expansion asks for it. A block with
// copies for counts that iter knows waits: its first copy is iter's, which stops at a form
// beyond iter's or a fault, so that a block of iter's forms alone is read once, not scanned for
// such forms first ("wide 2 MB" family row: 142.0 -> 131.5 million instructions; "many blocks":
// 656.8 -> 652.5).
Failure prepare_block(DriverRun& run, CountRange range, std::uint64_t block_at) {
    if (!run.description.parsed_before_copies) return {};
    const bool waits = range.first <= range.last && range.first >= 0 && range.last <= INT32_MAX;
    run.memory.counted_copy.stop_at_family_forms = waits;
    run.memory.counted_copy.stopped = false;
    if (!waits) return placed_in_template(prepare_family_block(run.block, range, run.memory.family), block_at);
    // As a parse that finds iter's forms alone leaves it; the block before's lists go.
    run.memory.family.plain = true;
    run.memory.family.grown.clear();
    return {};
}

// The counts of iter and parlex lie in 0..N, a 32-bit range.
Failure append_copy(DriverRun& run, std::string_view block, std::int64_t count, std::string& out,
                    std::vector<LineShift>* shifts) {
    auto count32 = static_cast<std::int32_t>(count);
    switch (run.mode) {
    case Mode::counted_copy: return expand_counted_copy(block, count32, out, run.memory.counted_copy, shifts);
    case Mode::parameter_lists: expand_parameter_lists(block, count32, out, run.memory.parameter_lists); return {};
    case Mode::family:
        return expand_family(block, count, run.count_limit, out, run.memory.family, run.memory.counted_copy, shifts);
    }
    return {};
}

// Appends the copy with a "#line" for each line shift at the first line start at or after it:
// right behind the shift when the expansion leaves the output at a line start, so that a line
// that starts with the template's own text has that text's line. A later shift that reaches
// the same line start takes its place.
void append_with_directives(DriverRun& run, std::uint64_t first_line) {
    std::string_view copy = run.copy;
    std::size_t position = 0;
    std::size_t counted = 0;  // the block's bytes whose line ends are in line_ends
    std::uint64_t line_ends = 0;
    std::size_t next_line_start = 0;  // behind the line end found last; found once for all shifts on a line
    for (std::size_t i = 0; i < run.shifts.size(); ++i) {
        const LineShift& shift = run.shifts[i];
        bool at_line_start = shift.copy_at == 0 || copy[shift.copy_at - 1] == '\n';
        if (!at_line_start && (i == 0 || shift.copy_at >= next_line_start)) {
            std::size_t line_end = copy.find('\n', shift.copy_at);
            next_line_start = line_end == std::string_view::npos ? copy.size() : line_end + 1;
        }
        std::size_t place = at_line_start ? shift.copy_at : next_line_start;
        // The directive behind the copy stands there.
        if (place >= copy.size()) break;
        if (i + 1 < run.shifts.size() && run.shifts[i + 1].copy_at <= place) continue;
        std::string_view passed = std::string_view(run.block).substr(counted, shift.block_at - counted);
        line_ends += static_cast<std::uint64_t>(std::count(passed.begin(), passed.end(), '\n'));
        counted = shift.block_at;
        append_text(run, copy.substr(position, place - position));
        append_directive(run, first_line + line_ends + (at_line_start ? 0 : 1));
        position = place;
    }
    append_text(run, copy.substr(position));
}

// The end of the slice of block that starts at position: whole lines, about copy_slice_size
// bytes, or the whole block for a mode whose copies are made whole.
std::size_t slice_end(const DriverRun& run, std::size_t position) {
    std::string_view block = run.block;
    if (!run.description.copies_by_lines) return block.size();
    std::size_t line_end = block.find('\n', std::min(position + copy_slice_size, block.size()) - 1);
    return line_end == std::string_view::npos ? block.size() : line_end + 1;
}

// Writes the copy for count; a failing copy leaves nothing complete behind.
Failure write_copy(DriverRun& run, std::int64_t count, std::uint64_t first_line) {
    if (run.directives.wanted) {
        run.copy.clear();
        run.shifts.clear();
        Failure failure = append_copy(run, run.block, count, run.copy, &run.shifts);
        // A copy that stopped wrote nothing but may have noted shifts.
        if (failed(failure) || run.memory.counted_copy.stopped) return failure;
        append_with_directives(run, first_line);
        return write_when_chunk_fills(run.output);
    }
    std::string_view block = run.block;
    for (std::size_t position = 0, end; position < block.size(); position = end) {
        end = slice_end(run, position);
        if (Failure failure = append_copy(run, block.substr(position, end - position), count, run.output.text, nullptr);
            failed(failure))
            return failure;
        if (Failure failure = write_when_chunk_fills(run.output); failed(failure)) return failure;
    }
    // An empty block makes no slice: its comment lines are complete here.
    return block.empty() ? write_when_chunk_fills(run.output) : Failure{};
}

// The parse of a block that waited for its first copy, which iter's expansion stopped or failed:
// its first fault in text order.
Failure parse_after_first_copy(DriverRun& run, CountRange range) {
    run.memory.counted_copy.stop_at_family_forms = false;
    run.memory.counted_copy.stopped = false;
    return prepare_family_block(run.block, range, run.memory.family);
}

Failure write_copies(DriverRun& run, CountRange range, std::uint64_t block_at, std::uint64_t first_line) {
    // A block without lines and without comment lines writes nothing for any count.
    if (run.block.empty() && !run.description.comment_lines) return {};
    // A block whose parse waits is written once more, as the parse says, when its first copy,
    // iter's, stops or fails, leaving nothing written.
    for (CountedCopyMemory& iter = run.memory.counted_copy;;) {
        // The counted-copy memory holds views of the block it was made for.
        iter.lists.clear();
        iter.last_count = static_cast<std::int32_t>(std::clamp<std::int64_t>(range.last, 0, INT32_MAX));
        for (std::int64_t count = range.first; count <= range.last; ++count) {
            if (run.description.comment_lines) {
                // One whole line, so that a waiting directive can stand in front of it.
                char line[32] = "//N=";
                DecimalText number = decimal_text(count);
                number.view().copy(line + 4, number.size);
                line[4 + number.size] = '\n';
                append_text(run, {line, 4 + number.size + 1});
            }
            append_directive(run, first_line);
            if (Failure failure = write_copy(run, count, first_line); failed(failure)) {
                if (!iter.stop_at_family_forms) return placed_in_template(std::move(failure), block_at);
                break;
            }
            if (iter.stopped) break;
            if (count == range.last) break;  // the largest count has no count behind it
        }
        if (!iter.stop_at_family_forms) return {};
        if (Failure failure = parse_after_first_copy(run, range); failed(failure))
            return placed_in_template(std::move(failure), block_at);
    }
}

// Reads the block behind the start marker line at marker_at and writes its copies.
Failure read_and_write_block(DriverRun& run, std::string_view marker, std::uint64_t marker_at) {
    if (run.lines_waiting)
        if (Failure failure = write_waiting(run); failed(failure)) return failure;
    CountRange range;
    if (Failure failure = block_range(run, marker, marker_at, range); failed(failure)) return failure;
    std::uint64_t block_at = reader_offset(run.reader);
    std::uint64_t first_line = run.reader.line;
    if (Failure failure = read_block(run, marker_at, block_at); failed(failure)) return failure;
    if (Failure failure = prepare_block(run, range, block_at); failed(failure)) return failure;
    if (Failure failure = write_copies(run, range, block_at, first_line); failed(failure)) return failure;
    append_directive(run, run.reader.line);
    return {};
}

}  // namespace

Failure run_block_driver(Mode mode, std::int32_t count_limit, RunFiles& files, const RunOptions& options,
                         std::string_view input_path) {
    const BlockDescription& description = mode_row(mode).blocks;
    DriverRun run{mode, description, count_limit, make_line_reader(files.input, options.line_directives), files.output,
                  make_line_directives(options.line_directives, input_path)};
    run.ends_last_line = description.ends_last_line;
    run.block.reserve(files.reservation);
    for (;;) {
        // A run of whole lines that are no start marker, nor a marker line with blanks around it
        // where that fails, is written as it stands.
        if (std::string_view lines = description.blanks_around_markers_fail
                                         ? take_lines_not_starting_with_at(run.reader)
                                         : take_lines_not_starting_with(run.reader, description.line_prefix);
            !lines.empty()) {
            append_text(run, lines);
            run.lines_waiting = true;
        } else {
            if (must_read(run.reader))
                if (Failure failure = write_waiting(run); failed(failure)) return failure;
            std::uint64_t line_at = reader_offset(run.reader);
            std::string_view line;
            if (!read_line(run.reader, line)) {
                if (run.reader.failed) return read_failure(run.reader);
                break;
            }
            if (Failure blanks = blanks_around_marker(run, line, line_at); failed(blanks)) return blanks;
            if (!is_start_marker(run, line)) {
                append_text(run, line);
                run.lines_waiting = true;
            } else if (Failure failure = read_and_write_block(run, line, line_at); failed(failure)) {
                return failure;
            }
        }
        if (Failure failure = write_when_chunk_fills(run.output); failed(failure)) return failure;
    }
    if (run.ends_last_line) append_text(run, "\n");
    end_output(run);
    return write_now(run.output);
}

}  // namespace argforge
