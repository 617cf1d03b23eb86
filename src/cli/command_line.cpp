#include "cli/command_line.h"

#include "counted_copy/counted_copy_mode.h"
#include "io/diagnostics.h"
#include "io/failures.h"
#include "io/files.h"
#include "io/line_directives.h"
#include "parameter_lists/parameter_list_mode.h"
#include "text/text.h"

#include <new>
#include <utility>

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int print_usage() {
    // Each line is flushed on its own, as every message line is.
    for (std::string_view rest = usage_text; !rest.empty();) {
        std::size_t end = rest.find('\n') + 1;
        print_message(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return 1;
}

// Opens the files, runs the mode on them, closes them and reports the first failure in the
// mode's words, and as a diagnostic when asked. Nothing allocates outside the try blocks.
int run_mode(Mode mode, std::int32_t count_limit, const char* input_path, const char* output_path,
             RunOptions options) {
    report_out_of_memory_at_terminate(mode);
    ModeFiles files;
    Failure failure;
    try {
        failure = open_mode_files(input_path, output_path, files);
        if (!failed(failure)) {
            LineDirectives directives = make_line_directives(options.line_directives, input_path);
            failure = mode == Mode::counted_copy ? run_counted_copy_mode(count_limit, files, std::move(directives))
                                                 : run_parameter_list_mode(count_limit, files, std::move(directives));
        }
    } catch (const std::bad_alloc&) {
        failure = {FailureKind::out_of_memory};
    }
    if (files.output.file) failure = close_mode_files(files, failure);
    int status = report_failure(mode, failure, input_path, output_path);
    // In a build log that merges both streams the diagnostic must start its own line, or an
    // editor reads the message as part of the file name.
    if (options.error_locations && failed(failure) && !message_ends_line(mode, failure.kind)) print_message("\n");
    try {
        if (options.error_locations) report_diagnostic(mode, failure, input_path, output_path);
    } catch (const std::bad_alloc&) {
        // The message on standard output has said it already.
    }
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
