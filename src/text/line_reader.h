// Reads a file line by line, every byte kept, whatever the length of a line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct LineReader {
    std::FILE* file = nullptr;
    std::string buffer;
    std::size_t position = 0;
    bool failed = false;
};

/// Makes a reader over an open file; it reads in large chunks and never closes the file.
LineReader make_line_reader(std::FILE* file);

/// Appends the next line with its line end, if it has one, to line; false when the input is
/// used up or a read failed (reader.failed tells which).
bool read_line(LineReader& reader, std::string& line);
