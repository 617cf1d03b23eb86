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
Failure write_copies(std::int32_t count_limit, std::string_view block, Output& output) {
    // An empty block writes nothing for any count.
    if (block.empty()) return {};
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        Failure failure = expand_counted_copy(block, static_cast<std::int32_t>(count), output.text);
        if (!failed(failure)) failure = write_when_chunk_fills(output);
        if (failed(failure)) return failure;
    }
    return {};
}

}  // namespace

Failure run_counted_copy_mode(std::int32_t count_limit, ModeFiles& files) {
    LineReader reader = make_line_reader(files.input);
    std::string block;
    block.reserve(files.reservation);
    std::string_view line;
    for (bool complete = true; complete;) {
        complete = read_counted_copy_line(reader, line);
        if (reader.failed) return {FailureKind::read};
        if (!is_marker(line, start_marker)) {
            // Each ordinary line reaches the file as soon as it is read.
            files.output.text.append(line).push_back('\n');
            if (Failure failure = write_now(files.output); failed(failure)) return failure;
            continue;
        }
        if (!complete) return {FailureKind::no_end_marker};
        bool input_ends = false;
        if (Failure failure = read_block(reader, block, input_ends); failed(failure)) return failure;
        complete = !input_ends;
        if (count_limit < 0) continue;
        if (Failure failure = write_copies(count_limit, block, files.output); failed(failure)) return failure;
    }
    return {};
}
