// A straightforward version of the family mode over text in memory, written from the
// language's rules to be obviously right rather than fast; tests and fuzzers compare
// argforge's family mode with it.
#pragma once

#include "reference/reference.h"

#include <cstdint>
#include <string>

/// The family mode run on input for the count limit; a run that asks for more copies, list
/// items or output bytes than a test writes stops with too_large set.
ReferenceRun reference_family_run(const std::string& input, std::int32_t count_limit);
