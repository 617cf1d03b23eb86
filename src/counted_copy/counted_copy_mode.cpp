#include "counted_copy/counted_copy_mode.h"

#include "counted_copy/token_expansion.h"
#include "text/line_reader.h"

#include <string_view>

namespace {

constexpr std::string_view start_marker = "@VARARGS@";
constexpr std::string_view end_marker = "@ENDARGS@";

// A marker line may keep the carriage return of a CRLF line end.
bool is_marker(std::string_view line, std::string_view marker) {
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

// Reads the lines after a start marker up to the end marker into block, each with its line end.
Failure read_block(LineReader& reader, std::string& block, bool& input_ends) {
    block.clear();
    std::string_view line;
    for (;;) {
        // Runs of lines that cannot be the end marker are taken whole.
        if (std::string_view lines = take_lines_not_starting_with(reader, end_marker); !lines.empty()) {
            block.append(lines);
            continue;
        }
        bool complete = read_counted_copy_line(reader, line);
        if (reader.failed) return Failure::read;
        if (is_marker(line, end_marker)) {
            input_ends = !complete;
            return Failure::none;
        }
        if (!complete) return Failure::no_end_marker;
        block.append(line).push_back('\n');
    }
}

Failure write_copies(std::int32_t count_limit, std::string_view block, ModeFiles& files, std::string& bad_token) {
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        Failure failure = expand_counted_copy(block, static_cast<std::int32_t>(count), files.pending, bad_token);
        if (failure == Failure::none) failure = keep_output(files);
        if (failure != Failure::none) return failure;
    }
    return Failure::none;
}

}  // namespace

Failure run_counted_copy_mode(std::int32_t count_limit, ModeFiles& files, std::string& bad_token) {
    LineReader reader = make_line_reader(files.input);
    std::string block;
    block.reserve(large_reservation);
    std::string_view line;
    for (bool complete = true; complete;) {
        complete = read_counted_copy_line(reader, line);
        if (reader.failed) return Failure::read;
        if (!is_marker(line, start_marker)) {
            // Each ordinary line reaches the file as soon as it is read.
            files.pending.append(line).push_back('\n');
            if (Failure failure = write_output(files); failure != Failure::none) return failure;
            continue;
        }
        if (!complete) return Failure::no_end_marker;
        bool input_ends = false;
        if (Failure failure = read_block(reader, block, input_ends); failure != Failure::none) return failure;
        complete = !input_ends;
        if (count_limit < 0) continue;
        if (Failure failure = write_copies(count_limit, block, files, bad_token); failure != Failure::none)
            return failure;
    }
    return Failure::none;
}
