// The parameter-list mode: copies ordinary lines and writes each "@VARARGS" ... "@ENDVAR"
// block once for every count from 0 to the count limit, each copy after a "//N=" line.
#pragma once

#include "io/failures.h"
#include "io/files.h"
#include "io/line_directives.h"

#include <cstdint>

/// Copies lines and writes each block, for counts 0..count_limit, after its comment line, with
/// line directives when wanted.
Failure run_parameter_list_mode(std::int32_t count_limit, ModeFiles& files, LineDirectives directives);
