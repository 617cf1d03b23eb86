// Diagnostics on standard error in the form compilers use, so that editors, IDEs and CI find
// the place of a failure in the template.
#pragma once

#include "report/messages.h"

/// Writes "PATH:LINE:COLUMN: error: TEXT", the template line and a caret under the column for a
/// failure at a place in the template; "PATH: error: TEXT: REASON" for a failure of a file. The
/// mode tells which end marker a block lacks.
void report_diagnostic(Mode mode, const Failure& failure, const char* input_path, const char* output_path);
