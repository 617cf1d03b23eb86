#include "text/files.h"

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
    return std::filesystem::equivalent(first, second, error) && !error;
}

std::FILE* open_output_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // The callers gather their output in large pieces themselves.
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool write_pending(std::FILE* file, ByteWriter& pending) {
    std::size_t size = bytes_written(pending);
    bool written = std::fwrite(pending.out.data() + pending.start, 1, size, file) == size;
    pending.size = pending.start;
    return written;
}
