// The front end: checks the command line, converts the count limit and runs the chosen mode.
#pragma once

#include "driver/block_driver.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace argforge {

/// Converts text to the count limit: blanks, a sign, digits wrapping modulo 2^32; no digits give 0.
std::int32_t parse_count_limit(std::string_view text);

/// True when word equals expected with ASCII letters compared ignoring case.
bool equals_ignoring_ascii_case(std::string_view word, std::string_view expected);

/// Reads the option words after the four arguments; any other word there is ignored, and one
/// that begins with "--" is warned about.
RunOptions parse_options(int argc, const char* const* argv);

/// True when word is within two edits of "--check" and not it: a run would write the file that
/// it was meant only to compare with.
bool misspells_check(std::string_view word);

/// True when word is exactly one of the option words.
bool is_option_word(std::string_view word);

/// The warning line for a word after the four arguments that begins with "--" and is no option
/// word, with the option word it was likely meant to be, or the error line for a misspelt
/// "--check"; empty for any other word.
std::string unknown_option_warning(std::string_view word);

/// Runs argforge on its command line and returns the exit status, 0 or 1.
int run_argforge(int argc, const char* const* argv);

}  // namespace argforge
