// Reads a file line by line, every byte kept, whatever the length of a line.
#pragma once

#include "report/failures.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace argforge {

/// How much of the template one read asks for: a choice, as large as the output's chunk; test
/// builds make it tiny.
#ifdef ARGFORGE_SMALL_BUFFERS
inline constexpr std::size_t read_chunk_size = 13;
#else
inline constexpr std::size_t read_chunk_size = 1 << 17;
#endif

struct LineReader {
    std::FILE* file = nullptr;
    std::string buffer;    // the chunk of the file being read
    std::size_t position = 0;
    std::uint64_t buffer_offset = 0;  // where the chunk starts in the file
    std::string carried;   // a line that spans two or more chunks
    bool counts_lines = false;  // whether line is kept: counting costs a pass over every byte
    std::uint64_t line = 1;     // the template line that the text handed out so far has reached
    bool failed = false;
    int error = 0;         // the system's error number for the failed read
};

/// Makes a reader over an open file, counting lines when asked; it reads in large chunks and
/// never closes the file.
LineReader make_line_reader(std::FILE* file, bool counts_lines);

/// Takes the buffered whole lines before the first that begins with prefix (2+ bytes); valid to the next call.
std::string_view take_lines_not_starting_with(LineReader& reader, std::string_view prefix);

/// Takes the buffered whole lines before the first whose first byte but blanks and tabs is "@"; valid to the next call.
std::string_view take_lines_not_starting_with_at(LineReader& reader);

/// How many bytes of the file the reader has handed out so far.
std::uint64_t reader_offset(const LineReader& reader);

/// The failure of the read that failed.
Failure read_failure(const LineReader& reader);

/// Whether read_line must read the file first: no whole line is buffered.
bool must_read(const LineReader& reader);

/// Sets line to the next line with its line end; false when used up or failed (see reader.failed).
bool read_line(LineReader& reader, std::string_view& line);

/// Appends to lines every line before the first that begins with prefix and sets line to that
/// one; false when the input is used up or fails first (the last line is then in lines).
bool gather_lines_until(LineReader& reader, std::string_view prefix, std::string& lines, std::string_view& line);

}  // namespace argforge
