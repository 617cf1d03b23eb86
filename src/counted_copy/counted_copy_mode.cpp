#include "counted_copy/counted_copy_mode.h"

#include "counted_copy/token_expansion.h"
#include "io/line_reader.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view start_marker = "@VARARGS@";
constexpr std::string_view end_marker = "@ENDARGS@";

// What a run keeps from line to line.
struct CountedCopyRun {
    std::int32_t count_limit;
    LineReader reader;
    Output& output;
    LineDirectives directives;
    std::string block = {};
    CountedCopyMemory memory = {};  // for one block at a time; kept so that its room is used again
    bool lines_waiting = false;
    std::string copy = {};           // a copy that gets line directives inside
    std::vector<LineShift> shifts = {};  // and where it needs them
};

// Whether line, with or without its line end, is the marker; a marker line may keep the
// carriage return of a CRLF line end.
bool is_marker(std::string_view line, std::string_view marker) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.size() == marker.size() + 1 && line.back() == '\r') line.remove_suffix(1);
    return line == marker;
}

// Reads the next line without its line end; false once the input is exhausted, which is also
// the case for the text after the last line end.
bool read_counted_copy_line(CountedCopyRun& run, std::string_view& line) {
    read_line(run.reader, line);
    count_template_lines(run.directives, line);
    if (line.empty() || line.back() != '\n') return false;
    line.remove_suffix(1);
    return true;
}

// Reads the lines after the start marker at marker_at up to the end marker into the block, each
// with its line end; input_ends tells whether the end marker was the last line, without a line end.
Failure read_block(CountedCopyRun& run, std::uint64_t marker_at, bool& input_ends) {
    run.block.clear();
    for (std::string_view line; gather_lines_until(run.reader, end_marker, run.block, line);) {
        if (is_marker(line, end_marker)) {
            count_template_lines(run.directives, run.block);
            count_template_lines(run.directives, line);
            input_ends = line.back() != '\n';
            return {};
        }
        run.block.append(line);
    }
    return run.reader.failed ? read_failure(run.reader) : Failure{FailureKind::no_end_marker, {}, marker_at};
}

// Appends the copy with a "#line" at the start of the line behind each line shift, which puts
// the lines that follow right again; a later shift on the same line takes its place.
void append_with_directives(CountedCopyRun& run, std::uint64_t first_line) {
    std::string_view copy = run.copy;
    std::size_t position = 0;
    std::size_t counted = 0;  // the block's bytes whose line ends are in line_ends
    std::uint64_t line_ends = 0;
    std::size_t line_end = 0;  // the line end behind shifts[i]; found once for all shifts on a line
    for (std::size_t i = 0; i < run.shifts.size(); ++i) {
        if (i == 0 || run.shifts[i].copy_at > line_end) line_end = copy.find('\n', run.shifts[i].copy_at);
        if (line_end == std::string_view::npos) break;
        if (i + 1 < run.shifts.size() && run.shifts[i + 1].copy_at <= line_end) continue;
        std::string_view passed = std::string_view(run.block).substr(counted, run.shifts[i].block_at - counted);
        line_ends += static_cast<std::uint64_t>(std::count(passed.begin(), passed.end(), '\n'));
        counted = run.shifts[i].block_at;
        run.output.text.append(copy.substr(position, line_end + 1 - position));
        append_line_directive(run.output.text, first_line + line_ends + 1, run.directives);
        position = line_end + 1;
    }
    run.output.text.append(copy.substr(position));
}

Failure expand_copy(CountedCopyRun& run, std::int32_t count, std::uint64_t first_line) {
    if (!run.directives.wanted) return expand_counted_copy(run.block, count, run.output.text, run.memory);
    append_line_directive(run.output.text, first_line, run.directives);
    run.copy.clear();
    run.shifts.clear();
    Failure failure = expand_counted_copy(run.block, count, run.copy, run.memory, &run.shifts);
    if (!failed(failure)) append_with_directives(run, first_line);
    return failure;
}

// The two modes' copy loops differ in the comment line and the slicing; shared they would need
// a callback.
Failure write_copies(CountedCopyRun& run, std::uint64_t block_at, std::uint64_t first_line) {
    // An empty block writes nothing for any count.
    if (run.block.empty()) return {};
    run.memory.lists.clear();
    for (std::int64_t count = 0; count <= run.count_limit; ++count) {
        Failure failure = expand_copy(run, static_cast<std::int32_t>(count), first_line);
        if (failure.at != no_place) failure.at += block_at;
        if (!failed(failure)) failure = write_when_chunk_fills(run.output);
        if (failed(failure)) return failure;
    }
    return {};
}

// Ordinary lines are written before the next read of the template, before a block is read
// and its copies made, and at the end. A read of a pipe returns what is there, so no line that
// has reached argforge waits behind a read that may wait itself, or behind an expansion, and a
// reader of the output gets each line as soon as argforge has it; yet a template of ordinary
// lines costs one write for each read, not one for each line.
Failure write_waiting_lines(CountedCopyRun& run) {
    if (!run.lines_waiting) return {};
    run.lines_waiting = false;
    return write_now(run.output);
}

// Reads the block behind the start marker at marker_at and writes its copies; complete turns
// false when the start marker or the end marker is the last line.
Failure read_and_write_block(CountedCopyRun& run, std::uint64_t marker_at, bool& complete) {
    if (Failure failure = write_waiting_lines(run); failed(failure)) return failure;
    if (!complete) return {FailureKind::no_end_marker, {}, marker_at};
    std::uint64_t block_at = reader_offset(run.reader);
    std::uint64_t first_line = run.directives.line;
    bool input_ends = false;
    Failure failure = read_block(run, marker_at, input_ends);
    if (failed(failure)) return failure;
    complete = !input_ends;
    if (run.count_limit >= 0) failure = write_copies(run, block_at, first_line);
    if (failed(failure)) return failure;
    append_line_directive(run.output.text, run.directives.line, run.directives);
    return {};
}

}  // namespace

Failure run_counted_copy_mode(std::int32_t count_limit, ModeFiles& files, LineDirectives directives) {
    CountedCopyRun run{count_limit, make_line_reader(files.input), files.output, std::move(directives)};
    run.block.reserve(files.reservation);
    append_line_directive(run.output.text, 1, run.directives);
    for (bool complete = true; complete;) {
        // A run of whole lines that are no start marker is written as it stands.
        if (std::string_view lines = take_lines_not_starting_with(run.reader, start_marker); !lines.empty()) {
            count_template_lines(run.directives, lines);
            run.output.text.append(lines);
        } else {
            if (must_read(run.reader))
                if (Failure failure = write_waiting_lines(run); failed(failure)) return failure;
            std::uint64_t line_at = reader_offset(run.reader);
            std::string_view line;
            complete = read_counted_copy_line(run, line);
            if (run.reader.failed) return read_failure(run.reader);
            if (is_marker(line, start_marker)) {
                if (Failure failure = read_and_write_block(run, line_at, complete); failed(failure)) return failure;
                continue;
            }
            run.output.text.append(line).push_back('\n');
        }
        run.lines_waiting = true;
        if (Failure failure = write_when_chunk_fills(run.output); failed(failure)) return failure;
    }
    return write_now(run.output);
}
