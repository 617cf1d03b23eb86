// The parameter-list mode: copies ordinary lines and writes each "@VARARGS" ... "@ENDVAR"
// block once for every count from 0 to the count limit, each copy after a "//N=" line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The message for a block whose end marker never comes.
inline constexpr std::string_view no_matching_endvar_message = "No matching @ENDVAR !!??\n";

/// The message for a file that cannot be opened.
std::string cant_open_message(std::string_view path);

/// The message for an output path that names the input file.
std::string same_file_error_message(std::string_view output_path);

/// The message for an output file that cannot be written, flushed or closed.
std::string cant_write_message(std::string_view path);

/// The message for an input file whose reading fails.
std::string cant_read_message(std::string_view path);

/// Runs the mode on the two paths, input opened first; returns 0, or 1 after printing a message.
int run_parameter_list_mode(std::int32_t count_limit, const std::string& input_path,
                            const std::string& output_path);
