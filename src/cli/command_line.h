// The front end: checks the command line, converts the count limit and runs the chosen mode.
#pragma once

#include "driver/block_driver.h"

#include <cstdint>
#include <string_view>

/// Converts text to the count limit: blanks, a sign, digits wrapping modulo 2^32; no digits give 0.
std::int32_t parse_count_limit(std::string_view text);

/// True when word equals expected with ASCII letters compared ignoring case.
bool equals_ignoring_ascii_case(std::string_view word, std::string_view expected);

/// Reads the option words after the four arguments; any other word there is ignored.
RunOptions parse_options(int argc, const char* const* argv);

/// Runs argforge on its command line and returns the exit status, 0 or 1.
int run_argforge(int argc, const char* const* argv);
