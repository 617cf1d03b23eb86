// The files of a run: the template opened first, the output opened only when it is another
// file, and both closed with what was complete written out.
#pragma once

#include "io/output.h"
#include "report/failures.h"

#include <cstdio>
#include <cstddef>

namespace argforge {

/// The open files of a run.
struct RunFiles {
    std::FILE* input = nullptr;
    Output output;
    std::size_t reservation = 0;  // what a held block reserves: about the template's size
};

/// Opens the input, then the output (creating or emptying it; to compare with, only reading it,
/// when check) unless both paths name one file.
Failure open_run_files(const char* input_path, const char* output_path, bool check, RunFiles& files);

/// Writes out (or compares) what is complete, ends a comparison, and closes the output; returns
/// the first failure.
Failure close_output_file(RunFiles& files, Failure failure);

/// Closes the input, which stays open after the output so that a diagnostic reads what the run read.
void close_input_file(RunFiles& files);

}  // namespace argforge
