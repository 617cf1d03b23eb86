// The output of a run: appended in memory, marked complete at whole lines and copies, and
// written to the file in large pieces.
#pragma once

#include "io/comparison.h"
#include "report/failures.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace argforge {

/// How much output is gathered before it is written: large enough that the cost of a write call
/// vanishes, and small enough to stay in the processor's cache ("short conditions" family row,
/// processor time in 41 runs in turn: 23.0 ms with 128 KB, 21.9 ms with 512 KB; 1 MB and more
/// were slower); test builds (ARGFORGE_SMALL_BUFFERS) make it tiny, so that small inputs meet
/// every boundary.
#ifdef ARGFORGE_SMALL_BUFFERS
inline constexpr std::size_t output_chunk_size = 61;
#else
inline constexpr std::size_t output_chunk_size = 1 << 19;
#endif

/// The most bytes past the end of one of the file's chunks that wait for the next write: a few,
/// which cost little to move; in test builds a part of their tiny chunk.
inline constexpr std::size_t most_kept_output = output_chunk_size / 64 > 16 ? output_chunk_size / 64 : 16;

struct Output {
    std::FILE* file = nullptr;
    std::string text;          // appended and not written yet; the expansions append here
    std::size_t complete = 0;  // text[0, complete) holds whole lines and copies
    std::uint64_t passed = 0;  // the bytes written to the file, or compared with it, so far
    bool compares = false;     // "--check": the text is compared with the file, which is only read
    Comparison comparison = {};
};

/// Marks all appended text complete; once a chunk has gathered, writes it to the file up to the
/// end of the last of the file's chunks that it reaches, when at most most_kept_output bytes lie
/// past that end, which wait; otherwise all of it.
Failure write_when_chunk_fills(Output& output);

/// Marks all appended text complete and writes it to the file now.
Failure write_now(Output& output);

/// Writes what is complete to the file now, or compares it with the file's next bytes, and drops the rest.
Failure write_complete_drop_rest(Output& output);

}  // namespace argforge
