// A straightforward version of the family mode over text in memory, written from the
// language's rules to be obviously right rather than fast; tests and fuzzers compare
// argforge's family mode with it.
#pragma once

#include "reference/reference.h"

#include <cstdint>
#include <string>

/// The family mode run on input for the count limit, or too_large for a run beyond a test's size.
ReferenceRun reference_family_run(const std::string& input, std::int32_t count_limit);
