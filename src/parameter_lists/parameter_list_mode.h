// The parameter-list mode: copies ordinary lines and writes each "@VARARGS" ... "@ENDVAR"
// block once for every count from 0 to the count limit, each copy after a "//N=" line.
#pragma once

#include "text/files.h"

#include <cstdint>

/// The mode's messages, one for each failure kind.
inline constexpr MessageTable parameter_list_messages = {{
    {"", ""},
    {"Error, can't open ", "\n"},
    {"Error, input and output are the same file ", "\n"},
    {"Error, can't open ", "\n"},
    {"Error, can't read ", "\n"},
    {"Error, can't write ", "\n"},
    {"No matching @ENDVAR !!??\n", ""},
    {"", ""},  // the mode has no tokens
    {"", ""},
    {"Error, out of memory\n", ""},
}};

/// Copies lines and writes each block, for counts 0..count_limit, after its comment line.
Failure run_parameter_list_mode(std::int32_t count_limit, ModeFiles& files);
