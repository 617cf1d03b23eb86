// The sizes of the buffers that reading, gathering output and expanding use. Test builds
// (the CMake option ARGFORGE_SMALL_BUFFERS) make them tiny, so that small inputs meet every
// boundary.
#pragma once

#include <cstddef>

#ifdef ARGFORGE_SMALL_BUFFERS
inline constexpr std::size_t read_chunk_size = 13;
inline constexpr std::size_t output_chunk_size = 61;
inline constexpr std::size_t large_reservation = 64;
inline constexpr std::size_t output_reservation = 64;
inline constexpr std::size_t parameter_list_slice_size = 7;
#else
/// How much of the template one read asks for.
inline constexpr std::size_t read_chunk_size = 1 << 17;
/// How much output is gathered before it is written.
inline constexpr std::size_t output_chunk_size = 1 << 17;
/// The most that a held block and the gathered output reserve at the start, each about the
/// template's size. Reserved memory is not touched until it is written, while a string that
/// grows by doubling copies itself into new memory each time; where a new page is dear, as on
/// the machine measured, that made 2 MB blocks about 30% slower.
inline constexpr std::size_t large_reservation = 8 << 20;
/// What the gathered output reserves beyond the template's size, untouched until written: the
/// copies of a dense block for a few hundred counts fit without moving (about 100 fewer page
/// faults, 10% less CPU, than growing from a chunk).
inline constexpr std::size_t output_reservation = 1 << 20;
/// About how much of a parameter-list copy is expanded at a time (whole lines).
inline constexpr std::size_t parameter_list_slice_size = 1 << 12;
#endif
