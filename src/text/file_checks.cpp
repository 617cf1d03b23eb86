/*
 * Opens the files of a run and writes text to the output; each write reports whether the file took
 * every byte, and write_pending empties its string even when it did not.
 */
#include "text/file_checks.h"

#include <filesystem>
#include <system_error>

std::FILE* open_input_file(const std::string& path) {
    std::error_code error;
    // A directory opens for reading on some systems and only fails at the first read.
    if (std::filesystem::is_directory(path, error)) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

bool same_existing_file(const std::string& first, const std::string& second) {
    std::error_code error;
    // A path that does not exist sets error, so an output that does not exist yet never counts as
    // the input.
    return std::filesystem::equivalent(first, second, error) && !error;
}

std::FILE* open_output_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) std::setvbuf(file, nullptr, _IOFBF, 1 << 18);
    return file;
}

bool write_text(std::FILE* file, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool write_pending(std::FILE* file, std::string& pending) {
    bool written = write_text(file, pending);
    pending.clear();
    return written;
}
