// A check of an existing output file: the output a run makes is compared with the file's bytes
// as it is made, a piece at a time, so that memory does not follow the output's size. Line ends
// do not count: on both sides a carriage return right before a line feed is dropped.
#pragma once

#include "report/diagnostics.h"
#include "report/failures.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace argforge {

/// How much of a line that differs is kept to be shown: a choice, a line of code and more.
inline constexpr std::size_t shown_line_size = 300;

/// What a check has seen so far of the file and of the output.
struct Comparison {
    std::string read;              // room for one read of the file
    std::string file_bytes;        // the file's bytes read and not yet compared, line ends dropped
    std::size_t file_at = 0;
    bool file_cr = false;          // the file's last byte read is a carriage return, kept or dropped by the next
    bool output_cr = false;        // the same for the output
    std::string output_piece;      // a piece of the output, line ends dropped
    std::uint64_t line = 1;        // the file's line that is compared
    std::string line_start;        // its first bytes, the same on both sides so far
    std::uint64_t line_length = 0;
    bool differs = false;          // from here on the two lines below are gathered
    bool output_line_done = false;
    ShownLine committed;           // the file's line where they differ
    ShownLine generated;           // the output's
};

/// Compares text, the next bytes of the output, with the file's next bytes.
Failure compare_with_file(Comparison& comparison, std::FILE* file, std::string_view text);

/// Compares the end of the output with the rest of the file.
Failure finish_comparison(Comparison& comparison, std::FILE* file);

}  // namespace argforge
