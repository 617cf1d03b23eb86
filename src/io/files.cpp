#include "io/files.h"


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace argforge {

namespace {

#ifdef ARGFORGE_SMALL_BUFFERS
constexpr std::size_t large_reservation = 64;
constexpr std::size_t output_reservation = 64;
#else
// The most that a held block and the gathered output reserve at the start, each about the
// template's size. Reserved memory is not touched until it is written, while a string that
// grows by doubling copies itself into new memory each time; where a new page is dear, as on
// the machine measured, that made the "wide 2 MB" iter row about 30% slower.
constexpr std::size_t large_reservation = 8 << 20;
// What the gathered output reserves beyond the template's size, untouched until written: the
// copies of a dense block for a few hundred counts fit without moving ("dense" iter row: about
// 100 fewer page faults, 10% less CPU, than growing from a chunk).
constexpr std::size_t output_reservation = 1 << 20;
#endif

// An open that failed for want of memory is no fault of the file's.
Failure open_failure(FailureKind kind) {
    return errno == ENOMEM ? Failure{FailureKind::out_of_memory} : system_failure(kind);
}

std::FILE* open_input_file(const char* path) {
    std::error_code error;
    // A directory opens for reading on some systems and only fails at the first read.
    if (std::filesystem::is_directory(path, error)) {
        errno = EISDIR;
        return nullptr;
    }
    return std::fopen(path, "rb");
}

bool same_existing_file(const char* first, const char* second) {
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
}

// A small template needs little memory, a large block is held without doubling copies (see
// large_reservation). The size of a pipe is not known: it starts small.
std::size_t reservation_for(const char* input_path) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(input_path, error);
    if (error) return output_chunk_size;
    return static_cast<std::size_t>(std::min<std::uintmax_t>(size, large_reservation));
}

}  // namespace

Failure open_run_files(const char* input_path, const char* output_path, bool check, RunFiles& files) {
    errno = 0;
    files.input = open_input_file(input_path);
    if (!files.input) return open_failure(FailureKind::open_input);
    // Checked before the output is opened, since opening it empties it.
    Failure failure;
    if (same_existing_file(input_path, output_path)) {
        failure = {FailureKind::same_file};
    } else if (check) {
        // Only read: a check never writes or empties the file it compares with.
        files.output.compares = true;
        files.output.file = open_input_file(output_path);
        if (!files.output.file)
            failure = errno == ENOENT ? Failure{FailureKind::missing_output} : open_failure(FailureKind::open_output);
    } else if (files.output.file = std::fopen(output_path, "wb"); !files.output.file) {
        failure = open_failure(FailureKind::open_output);
    }
    if (failed(failure)) {
        std::fclose(files.input);
        files.input = nullptr;
        return failure;
    }
    // Output is gathered in memory and written in large pieces.
    std::setvbuf(files.output.file, nullptr, _IONBF, 0);
    files.reservation = reservation_for(input_path);
    files.output.text.reserve(files.reservation + output_reservation);
    return {};
}

Failure close_output_file(RunFiles& files, Failure failure) {
    // What came before a failure stays in the output.
    if (failure.kind != FailureKind::write)
        if (Failure written = write_complete_drop_rest(files.output); failed(written) && !failed(failure))
            failure = written;
    if (files.output.compares && !failed(failure)) failure = finish_comparison(files.output.comparison, files.output.file);
    if (std::fclose(files.output.file) != 0 && !failed(failure)) failure = system_failure(FailureKind::write);
    files.output.file = nullptr;
    return failure;
}

void close_input_file(RunFiles& files) {
    if (files.input) std::fclose(files.input);
    files.input = nullptr;
}

}  // namespace argforge
