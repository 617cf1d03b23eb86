// The counted-copy mode: copies ordinary lines and writes each "@VARARGS@" ... "@ENDARGS@"
// block once for every count from 0 to the count limit.
#pragma once

#include "text/files.h"

#include <cstdint>
#include <string>

/// The mode's messages, one for each failure kind.
inline constexpr MessageTable counted_copy_messages = {{
    {"", ""},
    {"Could not open file \"", "\".\n"},
    {"Input and output are the same file \"", "\".\n"},
    {"Could not open file \"", "\".\n"},
    {"Could not read file \"", "\".\n"},
    {"Could not write file \"", "\".\n"},
    {"No matching @ENDARGS@ !\n", ""},
    {"No ending @", ""},
    {"Bad operand in @", "@\n"},
    {"Out of memory.\n", ""},
}};

/// Copies lines (each written at once) and writes each block for counts 0..count_limit; the bad
/// operand's token goes to bad_token.
Failure run_counted_copy_mode(std::int32_t count_limit, ModeFiles& files, std::string& bad_token);
