// The counted-copy mode: copies ordinary lines and writes each "@VARARGS@" ... "@ENDARGS@"
// block once for every count from 0 to the count limit.
#pragma once

#include "io/failures.h"
#include "io/files.h"
#include "io/line_directives.h"

#include <cstdint>

/// Copies lines and writes each block for counts 0..count_limit, with line directives when wanted.
Failure run_counted_copy_mode(std::int32_t count_limit, ModeFiles& files, LineDirectives directives);
