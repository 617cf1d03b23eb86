// The token language of the counted-copy mode: a block turned into its copy for a count.
#pragma once

#include "io/failures.h"

#include <cstdint>
#include <string>
#include <string_view>

/// Reads an int as stream input does (blanks, sign, digits); false without digits or out of range.
bool read_operand(std::string_view text, std::int32_t& value);

/// Appends block's copy for count (0 or more) to out; on the first fault, from left to right,
/// appends nothing and returns it: unclosed_token, or bad_operand with its token.
Failure expand_counted_copy(std::string_view block, std::int32_t count, std::string& out);
