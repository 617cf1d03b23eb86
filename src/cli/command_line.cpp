#include "cli/command_line.h"

#include "io/files.h"
#include "report/diagnostics.h"
#include "report/messages.h"
#include "text/text.h"

#include <cstdio>
#include <new>

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Opens the files, runs the mode on them, closes them and reports the first failure in the
// mode's words, and as a diagnostic when asked, found in the template the run read. Nothing
// allocates outside the try block.
int run_mode(Mode mode, std::int32_t count_limit, const char* input_path, const char* output_path,
             RunOptions options) {
    report_out_of_memory_at_terminate(mode);
    ModeFiles files;
    Failure failure;
    try {
        failure = open_mode_files(input_path, output_path, files);
        if (!failed(failure)) failure = run_block_driver(mode, count_limit, files, options, input_path);
    } catch (const std::bad_alloc&) {
        failure = {FailureKind::out_of_memory};
    }
    if (files.output.file) failure = close_output_file(files, failure);
    int status = report_failure(mode, failure, input_path, output_path);
    if (options.error_locations) report_diagnostic(failure, files.input, input_path, output_path, stderr);
    close_input_file(files);
    return status;
}

}  // namespace

std::int32_t parse_count_limit(std::string_view text) {
    SignedDigits number = scan_signed_digits(text);
    std::uint32_t value = 0;
    for (char digit : number.digits) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    if (number.negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

bool equals_ignoring_ascii_case(std::string_view word, std::string_view expected) {
    if (word.size() != expected.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(word[i]) != ascii_lower(expected[i])) return false;
    return true;
}

RunOptions parse_options(int argc, const char* const* argv) {
    RunOptions options;
    for (int i = 5; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--error-locations") options.error_locations = true;
        if (word == "--line-directives") options.line_directives = true;
    }
    return options;
}

int run_argforge(int argc, const char* const* argv) {
    if (argc < 5) return print_usage();
    std::string_view mode = argv[1];
    std::int32_t count_limit = parse_count_limit(argv[2]);
    RunOptions options = parse_options(argc, argv);
    if (equals_ignoring_ascii_case(mode, "parlex"))
        return run_mode(Mode::parameter_lists, count_limit, argv[3], argv[4], options);
    // Any other word would otherwise open, and so empty, the output for nothing.
    if (!equals_ignoring_ascii_case(mode, "iter")) return print_usage();
    return run_mode(Mode::counted_copy, count_limit, argv[3], argv[4], options);
}
