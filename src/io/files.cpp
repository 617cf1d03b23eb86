#include "io/files.h"

#include "io/buffer_sizes.h"

#include <filesystem>
#include <system_error>

namespace {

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

}  // namespace

Failure open_mode_files(const std::string& input_path, const std::string& output_path, ModeFiles& files) {
    files.input = open_input_file(input_path);
    if (!files.input) return {FailureKind::open_input};
    // Checked before the output is opened, since opening it empties it.
    FailureKind failure = FailureKind::none;
    if (same_existing_file(input_path, output_path)) {
        failure = FailureKind::same_file;
    } else if (files.output.file = std::fopen(output_path.c_str(), "wb"); !files.output.file) {
        failure = FailureKind::open_output;
    }
    if (failure != FailureKind::none) {
        std::fclose(files.input);
        files.input = nullptr;
        return {failure};
    }
    // Output is gathered in memory and written in large pieces.
    std::setvbuf(files.output.file, nullptr, _IONBF, 0);
    files.output.text.reserve(large_reservation);
    return {};
}

Failure close_mode_files(ModeFiles& files, Failure failure) {
    // What came before a failure stays in the output.
    if (failure.kind != FailureKind::write && failed(write_complete_drop_rest(files.output)) && !failed(failure))
        failure = {FailureKind::write};
    if (std::fclose(files.output.file) != 0 && !failed(failure)) failure = {FailureKind::write};
    std::fclose(files.input);
    files.input = files.output.file = nullptr;
    return failure;
}
