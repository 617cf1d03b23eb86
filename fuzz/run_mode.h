// Runs argforge on a template through its command line, with files, as a user would, and
// compares the output file, standard output and the status with a reference run.
#pragma once

#include "cli/command_line.h"
#include "fuzz_input.h"
#include "reference/reference.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz_run {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string scratch_path(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("argforge-fuzz-" + std::to_string(getpid()) + "-" + name)).string();
}

// Runs argforge with its standard output sent to a file; returns the status.
inline int run_with_captured_stdout(const char* mode, const FuzzInput& input, const std::string& output,
                                    std::string& messages) {
    const std::string template_path = scratch_path("template");
    const std::string messages_path = scratch_path("stdout");
    std::ofstream(template_path, std::ios::binary) << input.text;
    std::filesystem::remove(output);
    std::string count = std::to_string(input.count);
    const char* argv[] = {"argforge", mode, count.c_str(), template_path.c_str(), output.c_str()};

    std::fflush(stdout);
    int saved = dup(1);
    int captured = open(messages_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(captured, 1);
    int status = run_argforge(5, argv);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(captured);
    messages = read_file(messages_path);
    return status;
}

inline void compare_run(const char* mode, const FuzzInput& input, const ReferenceRun& reference) {
    const std::string output = scratch_path("output");
    std::string messages;
    int status = run_with_captured_stdout(mode, input, output, messages);
    expect_same("standard output", messages, reference.messages);
    expect_same("status", std::to_string(status), std::to_string(reference.status));
    expect_same("output file", read_file(output), reference.output);
}

}  // namespace fuzz_run
