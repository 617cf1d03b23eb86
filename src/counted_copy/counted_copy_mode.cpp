#include "counted_copy/counted_copy_mode.h"

#include "counted_copy/token_expansion.h"
#include "io/line_reader.h"

#include <string_view>

namespace {

constexpr std::string_view start_marker = "@VARARGS@";
constexpr std::string_view end_marker = "@ENDARGS@";

// Whether line, with or without its line end, is the marker; a marker line may keep the
// carriage return of a CRLF line end.
bool is_marker(std::string_view line, std::string_view marker) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.size() == marker.size() + 1 && line.back() == '\r') line.remove_suffix(1);
    return line == marker;
}

// Reads the next line without its line end; false once the input is exhausted, which is also
// the case for the text after the last line end.
bool read_counted_copy_line(LineReader& reader, std::string_view& line) {
    read_line(reader, line);
    if (line.empty() || line.back() != '\n') return false;
    line.remove_suffix(1);
    return true;
}

// Reads the lines after a start marker up to the end marker into block, each with its line
// end; input_ends tells whether the end marker was the last line, without a line end.
Failure read_block(LineReader& reader, std::string& block, bool& input_ends) {
    block.clear();
    for (std::string_view line; gather_lines_until(reader, end_marker, block, line);) {
        if (is_marker(line, end_marker)) {
            input_ends = line.back() != '\n';
            return {};
        }
        block.append(line);
    }
    return {reader.failed ? FailureKind::read : FailureKind::no_end_marker};
}

// The two modes' copy loops differ in the comment line and the slicing; shared they would need
// a callback.
Failure write_copies(std::int32_t count_limit, std::string_view block, Output& output, CountedCopyMemory& memory) {
    // An empty block writes nothing for any count.
    if (block.empty()) return {};
    memory.lists.clear();
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        Failure failure = expand_counted_copy(block, static_cast<std::int32_t>(count), output.text, memory);
        if (!failed(failure)) failure = write_when_chunk_fills(output);
        if (failed(failure)) return failure;
    }
    return {};
}

// Ordinary lines are written before the next read of the template, before a block is read
// and its copies made, and at the end. A read of a pipe returns what is there, so no line that
// has reached argforge waits behind a read that may wait itself, or behind an expansion, and a
// reader of the output gets each line as soon as argforge has it; yet a template of ordinary
// lines costs one write for each read, not one for each line.
Failure write_waiting_lines(Output& output, bool& lines_waiting) {
    if (!lines_waiting) return {};
    lines_waiting = false;
    return write_now(output);
}

// Reads the block after a start marker and writes its copies; complete turns false when the
// start marker or the end marker is the last line.
Failure read_and_write_block(LineReader& reader, std::int32_t count_limit, std::string& block, Output& output,
                             CountedCopyMemory& memory, bool& lines_waiting, bool& complete) {
    if (Failure failure = write_waiting_lines(output, lines_waiting); failed(failure)) return failure;
    if (!complete) return {FailureKind::no_end_marker};
    bool input_ends = false;
    if (Failure failure = read_block(reader, block, input_ends); failed(failure)) return failure;
    complete = !input_ends;
    return count_limit < 0 ? Failure{} : write_copies(count_limit, block, output, memory);
}

}  // namespace

Failure run_counted_copy_mode(std::int32_t count_limit, ModeFiles& files) {
    LineReader reader = make_line_reader(files.input);
    Output& output = files.output;
    std::string block;
    block.reserve(files.reservation);
    CountedCopyMemory memory;  // for one block at a time; kept so that its room is used again
    bool lines_waiting = false;
    for (bool complete = true; complete;) {
        // A run of whole lines that are no start marker is written as it stands.
        if (std::string_view run = take_lines_not_starting_with(reader, start_marker); !run.empty()) {
            output.text.append(run);
        } else {
            if (must_read(reader))
                if (Failure failure = write_waiting_lines(output, lines_waiting); failed(failure)) return failure;
            std::string_view line;
            complete = read_counted_copy_line(reader, line);
            if (reader.failed) return {FailureKind::read};
            if (is_marker(line, start_marker)) {
                if (Failure failure = read_and_write_block(reader, count_limit, block, output, memory, lines_waiting, complete);
                    failed(failure))
                    return failure;
                continue;
            }
            output.text.append(line).push_back('\n');
        }
        lines_waiting = true;
        if (Failure failure = write_when_chunk_fills(output); failed(failure)) return failure;
    }
    return write_now(output);
}
