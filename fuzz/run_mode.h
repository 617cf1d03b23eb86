// Runs argforge on a template through its command line, with files, as a user would, and
// compares the output file, standard output and the status with a reference run; then runs it
// again with option words the input picks and checks what they may change.
#pragma once

#include "cli/command_line.h"
#include "fuzz_input.h"
#include "reference/reference.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzz_run {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string scratch_path(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("argforge-fuzz-" + std::to_string(getpid()) + "-" + name)).string();
}

/// A run's template, count and option words: the first byte picks the count from -2 on, the
/// second the words, the rest is the template.
struct RunInput {
    FuzzInput input;
    bool line_directives = false;
    bool error_locations = false;
    std::vector<std::string> words;  // what follows the four arguments
};

inline RunInput run_input(const std::uint8_t* data, std::size_t size) {
    RunInput run;
    std::uint8_t choice = size > 1 ? data[1] : 0;
    std::size_t text_at = std::min<std::size_t>(size, 2);
    run.input = {-2 + data[0] % 24, std::string(reinterpret_cast<const char*>(data) + text_at, size - text_at)};
    run.line_directives = choice & 1;
    run.error_locations = choice & 2;
    // Other words are ignored wherever they stand, and an option may come twice.
    if (choice & 4) run.words.push_back("--other");
    for (int repeat = 0; repeat < ((choice & 8) ? 2 : 1); ++repeat) {
        if (run.line_directives) run.words.push_back("--line-directives");
        if (run.error_locations) run.words.push_back("--error-locations");
    }
    if (choice & 16) std::reverse(run.words.begin(), run.words.end());
    return run;
}

/// What a run gives: its status, standard output and error, and the output file's bytes.
struct RunResult {
    int status = 0;
    std::string messages;
    std::string diagnostics;
    std::string output;
};

// Runs argforge with standard output and error sent to files.
inline RunResult run(const char* mode, std::int32_t count, const std::string& template_path,
                     const std::vector<std::string>& words) {
    const std::string output = scratch_path("output");
    const std::string messages_path = scratch_path("stdout");
    const std::string diagnostics_path = scratch_path("stderr");
    std::filesystem::remove(output);
    std::string count_text = std::to_string(count);
    std::vector<const char*> argv = {"argforge", mode, count_text.c_str(), template_path.c_str(), output.c_str()};
    for (const std::string& word : words) argv.push_back(word.c_str());

    // A sanitizer's report during the run still reaches the fuzzer's standard error.
    static const int original_stderr = [] {
        int copy = dup(2);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(copy)));
        return copy;
    }();
    std::fflush(stdout);
    std::fflush(stderr);
    int saved_stdout = dup(1);
    int messages = open(messages_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int diagnostics = open(diagnostics_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(messages, 1);
    dup2(diagnostics, 2);
    RunResult result;
    result.status = argforge::run_argforge(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_stdout, 1);
    dup2(original_stderr, 2);
    close(saved_stdout);
    close(messages);
    close(diagnostics);
    result.messages = read_file(messages_path);
    result.diagnostics = read_file(diagnostics_path);
    result.output = read_file(output);
    return result;
}

// The output without its "#line" directives for path: the lines that are exactly such a
// directive, which no template line of the fuzzer's is, since the path holds the process id.
inline std::string without_directives(const std::string& output, const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    // A byte order mark stays the output's first bytes, with the first directive behind it.
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    std::string kept;
    std::size_t first = std::string_view(output).starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    kept.append(output, 0, first);
    for (std::size_t start = first; start < output.size();) {
        std::size_t end = output.find('\n', start);
        end = end == std::string::npos ? output.size() : end + 1;
        std::string_view line = std::string_view(output).substr(start, end - start);
        std::string_view rest = line;
        bool directive = rest.starts_with("#line ");
        if (directive) {
            rest.remove_prefix(6);
            std::size_t digits = rest.find_first_not_of("0123456789");
            directive = digits > 0 && digits != std::string_view::npos && rest.substr(digits) == " " + quoted + "\n";
        }
        if (!directive) kept.append(line);
        start = end;
    }
    return kept;
}

inline void compare_run(const char* mode, const RunInput& run_input, const ReferenceRun& reference) {
    const FuzzInput& input = run_input.input;
    const std::string template_path = scratch_path("template");
    std::ofstream(template_path, std::ios::binary) << input.text;

    RunResult plain = run(mode, input.count, template_path, {});
    expect_same("standard output", plain.messages, reference.messages);
    expect_same("status", std::to_string(plain.status), std::to_string(reference.status));
    expect_same("output file", plain.output, reference.output);
    expect_same("standard error without --error-locations", plain.diagnostics, "");

    RunResult optioned = run(mode, input.count, template_path, run_input.words);
    std::string words;
    for (const std::string& word : run_input.words) words += " " + word;
    expect_same("status with" + words, std::to_string(optioned.status), std::to_string(plain.status));
    // The directives are lines of their own: without them the output is the one without the option.
    expect_same("output file with" + words + ", less its directives",
                run_input.line_directives ? without_directives(optioned.output, template_path) : optioned.output,
                plain.output);
    // --error-locations may end a message that has no line end with one, and change nothing else.
    std::string messages = plain.messages;
    if (run_input.error_locations && !messages.empty() && !messages.ends_with('\n') &&
        optioned.messages == messages + "\n")
        messages += "\n";
    expect_same("standard output with" + words, optioned.messages, messages);
    // A word that begins with "--" and is no option is warned about first, once for each time
    // it stands there; a diagnostic comes behind, with every failure and only then.
    std::string warnings;
    for (const std::string& word : run_input.words)
        if (word == "--other") warnings += "argforge: warning: ignoring unknown option \"--other\"\n";
    expect_same("warnings with" + words, optioned.diagnostics.substr(0, warnings.size()), warnings);
    std::string diagnostics = optioned.diagnostics.substr(warnings.size());
    if (run_input.error_locations)
        expect_same("a diagnostic with" + words, diagnostics.empty() ? "none" : "some",
                    optioned.status == 0 ? "none" : "some");
    else
        expect_same("standard error with" + words, diagnostics, "");
}

}  // namespace fuzz_run
