// The output of a run: appended in memory, marked complete at whole lines and copies, and
// written to the file in large pieces.
#pragma once

#include "io/comparison.h"
#include "report/failures.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace argforge {

/// How much output is gathered before it is written: a choice, large enough that the cost of a
/// write call vanishes; test builds (ARGFORGE_SMALL_BUFFERS) make it tiny, so that small inputs
/// meet every boundary.
#ifdef ARGFORGE_SMALL_BUFFERS
inline constexpr std::size_t output_chunk_size = 61;
#else
inline constexpr std::size_t output_chunk_size = 1 << 17;
#endif

struct Output {
    std::FILE* file = nullptr;
    std::string text;          // appended and not written yet; the expansions append here
    std::size_t complete = 0;  // text[0, complete) holds whole lines and copies
    bool compares = false;     // "--check": the text is compared with the file, which is only read
    Comparison comparison = {};
};

/// Marks all appended text complete; it reaches the file once a chunk has gathered.
Failure write_when_chunk_fills(Output& output);

/// Marks all appended text complete and writes it to the file now.
Failure write_now(Output& output);

/// Writes what is complete to the file now, or compares it with the file's next bytes, and drops the rest.
Failure write_complete_drop_rest(Output& output);

}  // namespace argforge
