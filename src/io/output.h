// The output of a run: appended in memory, marked complete at whole lines and copies, and
// written to the file in large pieces.
#pragma once

#include "io/failures.h"

#include <cstddef>
#include <cstdio>
#include <string>

struct Output {
    std::FILE* file = nullptr;
    std::string text;          // appended and not written yet; the expansions append here
    std::size_t complete = 0;  // text[0, complete) holds whole lines and copies
};

/// Marks all appended text complete; it reaches the file once a chunk has gathered.
Failure write_when_chunk_fills(Output& output);

/// Marks all appended text complete and writes it to the file now.
Failure write_now(Output& output);

/// Writes what is complete to the file now and drops the rest.
Failure write_complete_drop_rest(Output& output);
