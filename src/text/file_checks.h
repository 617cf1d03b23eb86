// Checks made before a file is opened, so that a mistake on the command line loses no data.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

/// Opens path for reading bytes; nullptr when it cannot be opened or names a directory.
std::FILE* open_input_file(const std::string& path);

/// True when both paths name one existing file (same device and inode), however spelled.
bool same_existing_file(const std::string& first, const std::string& second);

/// Opens path for writing, creating or emptying it, without a buffer of its own.
std::FILE* open_output_file(const std::string& path);

/// How much output is gathered in memory before it is written, and the size of the parts
/// that a large block is kept in. Test builds make it small, so that small inputs meet every
/// boundary.
#ifdef ARGFORGE_SMALL_BUFFERS
inline constexpr std::size_t output_chunk_size = 61;
#else
inline constexpr std::size_t output_chunk_size = 1 << 17;
#endif

/// Writes pending and empties it; false when the file took less.
bool write_pending(std::FILE* file, std::string& pending);
