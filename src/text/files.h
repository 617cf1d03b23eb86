// Opening files so that a mistake on the command line loses no data, and writing output
// gathered in memory.
#pragma once

#include "text/text.h"

#include <cstdio>
#include <string>
#include <string_view>

/// Opens path for reading bytes; nullptr when it cannot be opened or names a directory.
std::FILE* open_input_file(const std::string& path);

/// True when both paths name one existing file (same device and inode), however spelled.
bool same_existing_file(const std::string& first, const std::string& second);

/// Opens path for writing, creating or emptying it, without a buffer of its own.
std::FILE* open_output_file(const std::string& path);

/// How much output is gathered before it is written.
#ifdef ARGFORGE_SMALL_BUFFERS  // test builds, so that small inputs meet every boundary
inline constexpr std::size_t output_chunk_size = 61;
#else
inline constexpr std::size_t output_chunk_size = 1 << 17;
#endif

/// The size of a large block's parts, small beside the output gathered so that few pages are new.
inline constexpr std::size_t block_part_size = output_chunk_size / 4;

/// Writes what pending holds and empties it, keeping its memory; false when the file took less.
bool write_pending(std::FILE* file, ByteWriter& pending);
