/*
 * Opens, fills and closes the input and output of a run, and prints the message for its first
 * failure. open_mode_files must succeed before the rest is used. Callers append to pending, then
 * call keep_output or write_output to mark it complete, and close_mode_files writes what is
 * complete and closes both files. report_failure chooses the path or token a failure names and
 * prints the message around it.
 */
#include "text/files.h"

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

// Writes only pending[0, complete) and drops it from pending even when the write falls short, so
// no output is written twice; bytes past complete stay for a later call.
Failure write_complete(ModeFiles& files) {
    bool written = std::fwrite(files.pending.data(), 1, files.complete, files.output) == files.complete;
    files.pending.erase(0, files.complete);
    files.complete = 0;
    return written ? Failure::none : Failure::write;
}

}  // namespace

Failure open_mode_files(const std::string& input_path, const std::string& output_path, ModeFiles& files) {
    files.input = open_input_file(input_path);
    if (!files.input) return Failure::open_input;
    // Checked before the output is opened, since opening it empties it.
    Failure failure = Failure::none;
    if (same_existing_file(input_path, output_path)) {
        failure = Failure::same_file;
    } else if (files.output = std::fopen(output_path.c_str(), "wb"); !files.output) {
        failure = Failure::open_output;
    }
    if (failure != Failure::none) {
        std::fclose(files.input);
        files.input = nullptr;
        return failure;
    }
    // Output is gathered in pending and written in large pieces.
    std::setvbuf(files.output, nullptr, _IONBF, 0);
    files.pending.reserve(large_reservation);
    return Failure::none;
}

Failure keep_output(ModeFiles& files) {
    files.complete = files.pending.size();
    // In the full build, 100000 gathered bytes stay in pending and 131072 or more are written at
    // once; the test build writes from 61 bytes.
    return files.complete < output_chunk_size ? Failure::none : write_complete(files);
}

Failure write_output(ModeFiles& files) {
    files.complete = files.pending.size();
    return write_complete(files);
}

Failure close_mode_files(ModeFiles& files, Failure failure) {
    // What came before a failure stays in the output.
    if (failure != Failure::write && write_complete(files) != Failure::none && failure == Failure::none)
        failure = Failure::write;
    if (std::fclose(files.output) != 0 && failure == Failure::none) failure = Failure::write;
    std::fclose(files.input);
    files.input = files.output = nullptr;
    return failure;
}

int report_failure(const MessageTable& messages, Failure failure, std::string_view input_path,
                   std::string_view output_path, std::string_view token) {
    if (failure == Failure::none) return 0;
    std::string_view subject;
    switch (failure) {
    case Failure::open_input: case Failure::read: subject = input_path; break;
    case Failure::same_file: case Failure::open_output: case Failure::write: subject = output_path; break;
    case Failure::bad_operand: subject = token; break;
    // none and the block failures (no_end_marker, unclosed_token, out_of_memory) name nothing, so
    // their messages are the before and after text alone.
    default: break;
    }
    // Written in pieces: there may be no memory left to join them.
    const MessageText& text = messages[static_cast<std::size_t>(failure)];
    for (std::string_view piece : {text.before, subject, text.after})
        if (!piece.empty()) std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fflush(stdout);
    return 1;
}

void print_message(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}
