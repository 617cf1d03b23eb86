// Diagnostics on standard error in the form compilers use, so that editors, IDEs and CI find
// the place of a failure in the template.
#pragma once

#include "report/messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace argforge {

/// The template as a diagnostic reads it again: the open file (none when it was never opened)
/// and the calls that move to a byte of it and read from there, which the caller hands in.
struct TemplateReader {
    std::FILE* file = nullptr;
    bool (*seek_from_start)(std::FILE* file, std::uint64_t offset) = nullptr;
    std::ptrdiff_t (*read_some)(std::FILE* file, char* buffer, std::size_t size) = nullptr;
};

/// One side's line where a check found two sides to differ first: its first bytes, the count of
/// its bytes beyond them, and whether a line end closes it.
struct ShownLine {
    std::string text;
    std::uint64_t more = 0;
    bool ended = false;
};

/// Writes to out "PATH:LINE:COLUMN: error: TEXT", a piece of the template line and a caret for a
/// failure at a place that the template still shows (when it can seek), "PATH: error:
/// TEXT[: REASON]" otherwise, all on whole lines, in mode's terms; allocates nothing.
void report_diagnostic(Mode mode, const Failure& failure, const TemplateReader& input, const char* input_path,
                       const char* output_path, std::FILE* out);

/// Writes to out "OUTPUT:LINE: error: differs from what argforge makes of TEMPLATE" and the two
/// lines where a check found the output file and the output to differ first, at the output
/// file's line, control bytes shown as escapes; allocates nothing.
void report_difference(std::uint64_t line, const ShownLine& committed, const ShownLine& generated,
                       const char* input_path, const char* output_path, std::FILE* out);

}  // namespace argforge
