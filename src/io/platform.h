// The one place that calls the operating system beyond the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace argforge {

/// Opens the null device on standard input, output or error when one is closed, so that no
/// file argforge opens takes its place.
void reserve_standard_streams();

/// Reads at most size bytes of file with one call to the system, which for a pipe returns what
/// is there instead of waiting for all of it; returns the count, 0 at the end, -1 on failure.
std::ptrdiff_t read_some(std::FILE* file, char* buffer, std::size_t size);

/// Moves file's position to offset from its start with one call to the system; false for a
/// file that cannot seek, a pipe or FIFO.
bool seek_from_start(std::FILE* file, std::uint64_t offset);

/// Makes a write to a pipe or FIFO whose reader has gone, and a write beyond the limit on file
/// sizes, fail like any other write instead of ending the process.
void make_refused_writes_fail();

}  // namespace argforge
