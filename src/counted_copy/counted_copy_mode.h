// The counted-copy mode: copies ordinary lines and writes each "@VARARGS@" ... "@ENDARGS@"
// block once for every count from 0 to the count limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct CountedCopyFiles {
    std::FILE* input = nullptr;
    std::FILE* output = nullptr;
    std::string input_path;
    std::string output_path;
};

/// The message for a block whose end marker never comes.
inline constexpr std::string_view no_matching_endargs_message = "No matching @ENDARGS@ !\n";

/// The message for a file that cannot be opened.
std::string could_not_open_message(std::string_view path);

/// The message for an output path that names the input file.
std::string same_file_message(std::string_view output_path);

/// The message for an output file that cannot be written, flushed or closed.
std::string could_not_write_message(std::string_view path);

/// The message for an input file whose reading fails.
std::string could_not_read_message(std::string_view path);

/// Opens the input, then the output unless it is the same file; false, nothing open, after a message.
bool open_counted_copy_files(const std::string& input_path, const std::string& output_path,
                             CountedCopyFiles& files);

/// Copies lines (each flushed) and writes each block for counts 0..count_limit; 0, or 1 after a message.
int run_counted_copy_mode(std::int32_t count_limit, CountedCopyFiles& files);

/// Closes the output, then the input, and returns status, or 1 after a message if the output failed.
int close_counted_copy_files(CountedCopyFiles& files, int status);
