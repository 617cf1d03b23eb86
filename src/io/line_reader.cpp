#include "io/line_reader.h"

#include "io/platform.h"
#include "text/text.h"

#include <algorithm>
#include <cerrno>

namespace argforge {

namespace {

// One read of the file: a pipe gives what is there, so a line written to it is taken at once
// instead of when a whole chunk has come.
bool refill(LineReader& reader) {
    reader.buffer_offset += reader.buffer.size();
    reader.buffer.resize(read_chunk_size);
    std::ptrdiff_t got = read_some(reader.file, reader.buffer.data(), read_chunk_size);
    reader.failed = got < 0;
    reader.error = got < 0 ? errno : 0;
    reader.buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    reader.position = 0;
    return got > 0;
}

// Takes the buffered bytes up to and including the next line end, or all of them.
std::string_view take_up_to_line_end(LineReader& reader, bool& complete) {
    std::string_view rest = std::string_view(reader.buffer).substr(reader.position);
    std::size_t end = rest.find('\n');
    complete = end != std::string_view::npos;
    std::string_view taken = rest.substr(0, complete ? end + 1 : rest.size());
    reader.position += taken.size();
    reader.line += complete;
    return taken;
}

// Where the first line of text (which starts a line) whose first byte but blanks and tabs is
// "@" starts. Going back from each "@" over blanks and tabs takes each byte once.
std::size_t find_line_starting_with_at(std::string_view text) {
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        std::size_t start = at;
        while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
        if (start == 0 || text[start - 1] == '\n') return start;
    }
    return std::string_view::npos;
}

// Takes the whole lines of the buffer before end, the start of a line found there, or when
// there is none all of them; a line cut off at the end of the buffer is left to read_line.
std::string_view take_lines_before(LineReader& reader, std::size_t end) {
    std::string_view rest = std::string_view(reader.buffer).substr(reader.position);
    if (end == std::string_view::npos) {
        std::size_t last_line_end = rest.rfind('\n');
        end = last_line_end == std::string_view::npos ? 0 : last_line_end + 1;
    }
    reader.position += end;
    std::string_view taken = rest.substr(0, end);
    if (reader.counts_lines) reader.line += static_cast<std::uint64_t>(std::count(taken.begin(), taken.end(), '\n'));
    return taken;
}

}  // namespace

LineReader make_line_reader(std::FILE* file, bool counts_lines) {
    LineReader reader;
    reader.file = file;
    reader.counts_lines = counts_lines;
    return reader;
}

// Taking runs of lines whole instead of line by line: about 30% less CPU on the "pass-through"
// parlex row.
std::string_view take_lines_not_starting_with(LineReader& reader, std::string_view prefix) {
    std::string_view rest = std::string_view(reader.buffer).substr(reader.position);
    return take_lines_before(reader, find_line_starting_with(rest, 0, prefix, false));
}

std::string_view take_lines_not_starting_with_at(LineReader& reader) {
    std::string_view rest = std::string_view(reader.buffer).substr(reader.position);
    return take_lines_before(reader, find_line_starting_with_at(rest));
}

std::uint64_t reader_offset(const LineReader& reader) {
    return reader.buffer_offset + reader.position;
}

Failure read_failure(const LineReader& reader) {
    return {FailureKind::read, {}, {}, no_place, reader.error};
}

bool must_read(const LineReader& reader) {
    return reader.buffer.find('\n', reader.position) == std::string::npos;
}

bool read_line(LineReader& reader, std::string_view& line) {
    bool complete = false;
    line = take_up_to_line_end(reader, complete);
    if (complete) return true;
    // The line goes on past this chunk: gather it until its line end or the end of the input.
    reader.carried.assign(line);
    while (!complete && refill(reader)) reader.carried.append(take_up_to_line_end(reader, complete));
    line = reader.carried;
    return !line.empty() && !reader.failed;
}

bool gather_lines_until(LineReader& reader, std::string_view prefix, std::string& lines, std::string_view& line) {
    for (;;) {
        // Runs of lines that cannot begin with prefix are taken whole.
        if (std::string_view run = take_lines_not_starting_with(reader, prefix); !run.empty()) {
            lines.append(run);
            continue;
        }
        if (!read_line(reader, line)) return false;
        if (line.starts_with(prefix)) return true;
        lines.append(line);
    }
}

}  // namespace argforge
