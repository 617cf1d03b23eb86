// Reads a file line by line, every byte kept, whatever the length of a line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct LineReader {
    std::FILE* file = nullptr;
    std::string buffer;
    std::size_t position = 0;
    std::string carried;  // a line that spans two or more reads of the file
    bool failed = false;
    bool seekable = false;           // whether the file can be read again from an earlier offset
    std::int64_t buffer_offset = 0;  // the file offset of buffer[0]
};

/// Makes a reader over an open file; it reads in large chunks and never closes the file.
LineReader make_line_reader(std::FILE* file);

/// Takes buffered whole lines, up to limit bytes, before the first that begins with prefix (2+ bytes).
std::string_view take_lines_not_starting_with(LineReader& reader, std::string_view prefix,
                                              std::size_t limit = SIZE_MAX);

/// The file offset of the next byte to be read.
std::int64_t line_reader_offset(const LineReader& reader);

/// Goes back (or on) to offset, a value of line_reader_offset; false when the file cannot seek.
bool seek_line_reader(LineReader& reader, std::int64_t offset);

/// Takes the buffered whole lines that fit in limit bytes; valid to the next call.
std::string_view take_whole_lines(LineReader& reader, std::size_t limit);

/// Reads the lines from offset start to end again, in runs of up to limit bytes for take(); false if it cannot.
template <typename Take>
bool reread_lines(LineReader& reader, std::int64_t start, std::int64_t end, std::size_t limit, Take take);

/// Sets line to the next line with its line end; false when used up or failed (see reader.failed).
bool read_line(LineReader& reader, std::string_view& line);

template <typename Take>
bool reread_lines(LineReader& reader, std::int64_t start, std::int64_t end, std::size_t limit, Take take) {
    if (!seek_line_reader(reader, start)) return false;
    for (std::int64_t left = end - start; left > 0;) {
        std::size_t most = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(limit)));
        std::string_view lines = take_whole_lines(reader, most);
        if (lines.empty() && !read_line(reader, lines)) return false;
        // A file changed since the lines were first read stops here rather than give others.
        if (static_cast<std::int64_t>(lines.size()) > left || lines.back() != '\n') return false;
        left -= static_cast<std::int64_t>(lines.size());
        take(lines);
    }
    return true;
}
