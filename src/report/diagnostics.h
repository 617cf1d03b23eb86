// Diagnostics on standard error in the form compilers use, so that editors, IDEs and CI find
// the place of a failure in the template.
#pragma once

#include "io/comparison.h"
#include "report/messages.h"

#include <cstdio>

/// Writes to out "PATH:LINE:COLUMN: error: TEXT", a piece of the template line and a caret for a
/// failure at a place that input (the open template, when it can seek) still shows, "PATH:
/// error: TEXT[: REASON]" otherwise, all on whole lines, in mode's terms; allocates nothing.
void report_diagnostic(Mode mode, const Failure& failure, std::FILE* input, const char* input_path,
                       const char* output_path, std::FILE* out);

/// Writes to out "OUTPUT:LINE: error: differs from what argforge makes of TEMPLATE" and the two
/// lines where a check found the output file and the output to differ first, control bytes
/// shown as escapes; allocates nothing.
void report_difference(const Comparison& comparison, const char* input_path, const char* output_path, std::FILE* out);
