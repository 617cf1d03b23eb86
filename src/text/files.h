// The file handling both modes share: the template opened first, the output opened only when
// it is another file, output gathered and written in large chunks, and one message for the
// first failure, in the words of the mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

/// What can go wrong in a run.
enum class Failure : std::uint8_t {
    none, open_input, same_file, open_output, read, write,
    no_end_marker, unclosed_token, bad_operand, out_of_memory,
};
inline constexpr std::size_t failure_kinds = 10;

/// A message: its text ahead of the path or token it names, and behind it.
struct MessageText {
    std::string_view before;
    std::string_view after;
};

/// One message for each failure kind, in the order of Failure.
using MessageTable = std::array<MessageText, failure_kinds>;

/// The open files of a run and the output not written yet.
struct ModeFiles {
    std::FILE* input = nullptr;
    std::FILE* output = nullptr;
    std::string pending;       // output gathered for one large write
    std::size_t complete = 0;  // pending[0, complete) holds whole lines and copies
};

/// How much output is gathered before it is written, and what a held block and the gathered
/// output reserve at the start. Reserved memory is not touched until it is written, while a
/// string that grows by doubling copies itself into new memory each time; where a new page is
/// dear, as on the machine measured, that made 2 MB blocks about 30% slower.
#ifdef ARGFORGE_SMALL_BUFFERS  // test builds, so that small inputs meet every boundary
inline constexpr std::size_t output_chunk_size = 61;
inline constexpr std::size_t large_reservation = 64;
#else
inline constexpr std::size_t output_chunk_size = 1 << 17;
inline constexpr std::size_t large_reservation = 8 << 20;
#endif

/// Opens the input, then the output (creating or emptying it) unless both paths name one file.
Failure open_mode_files(const std::string& input_path, const std::string& output_path, ModeFiles& files);

/// Marks all of pending as complete and writes it out once it fills a chunk.
Failure keep_output(ModeFiles& files);

/// Marks all of pending as complete and writes it out now.
Failure write_output(ModeFiles& files);

/// Writes out what is complete, closes the output and then the input; returns the first failure.
Failure close_mode_files(ModeFiles& files, Failure failure);

/// Prints the message for failure, naming the path or token it concerns; returns the exit status.
int report_failure(const MessageTable& messages, Failure failure, std::string_view input_path,
                   std::string_view output_path, std::string_view token);

/// Writes message to standard output and flushes it.
void print_message(std::string_view message);
