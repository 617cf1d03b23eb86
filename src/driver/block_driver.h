// The block driver: copies a template's ordinary lines and writes each of its blocks once for
// every count, as a mode marks, heads and expands them.
#pragma once

#include "io/files.h"
#include "report/failures.h"
#include "report/modes.h"

#include <cstdint>
#include <string_view>

namespace argforge {

/// The option words of a run.
struct RunOptions {
    bool error_locations = false;  // "--error-locations": a diagnostic on standard error
    bool line_directives = false;  // "--line-directives": "#line" directives in the output
    bool check = false;            // "--check": the output file is compared with, never written
};

/// Copies the lines of the template at input_path and writes each of its blocks for counts
/// 0..count_limit as mode has them, with line directives when options ask for them.
Failure run_block_driver(Mode mode, std::int32_t count_limit, RunFiles& files, const RunOptions& options,
                         std::string_view input_path);

}  // namespace argforge
