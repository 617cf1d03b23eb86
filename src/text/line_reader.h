// Reads a file line by line, every byte kept, whatever the length of a line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct LineReader {
    std::FILE* file = nullptr;
    std::string buffer;
    std::size_t position = 0;
    std::string carried;  // a line that spans two or more reads of the file
    bool failed = false;
};

/// Makes a reader over an open file; it reads in large chunks and never closes the file.
LineReader make_line_reader(std::FILE* file);

/// Takes, without copying, the run of complete lines already read that goes up to the first
/// line beginning with prefix; empty when the next line begins with prefix or is not read
/// whole yet, and read_line must take it. The view stays valid until the next call.
std::string_view take_lines_not_starting_with(LineReader& reader, std::string_view prefix);

/// Sets line to the next line with its line end, if it has one; the view stays valid until
/// the next call. False when the input is used up or a read failed (reader.failed tells which).
bool read_line(LineReader& reader, std::string_view& line);
