#include "cli/command_line.h"

#include "io/files.h"
#include "io/platform.h"
#include "report/diagnostics.h"
#include "report/messages.h"
#include "report/modes.h"
#include "text/text.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

namespace argforge {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::string_view option_words[] = {"--error-locations", "--line-directives", "--check"};

// A couple of edits covers a dropped letter, a doubled one and a swapped pair.
constexpr std::size_t near = 2;

// Edits (a byte added, dropped or changed, or two neighbours swapped) that turn a into b, letters
// compared ignoring case, so that a word typed in capitals still finds its option.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> two_back(b.size() + 1), one_back(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) one_back[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t changed = ascii_lower(a[i - 1]) == ascii_lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({one_back[j] + 1, row[j - 1] + 1, one_back[j - 1] + changed});
            if (i > 1 && j > 1 && ascii_lower(a[i - 1]) == ascii_lower(b[j - 2]) &&
                ascii_lower(a[i - 2]) == ascii_lower(b[j - 1]))
                row[j] = std::min(row[j], two_back[j - 2] + 1);
        }
        std::swap(two_back, one_back);
        std::swap(one_back, row);
    }
    return one_back[b.size()];
}

// A misspelt option word would otherwise be ignored without a word, and the user would think it on.
void warn_about_unknown_options(int argc, const char* const* argv) {
    try {
        for (int i = 5; i < argc; ++i) {
            std::string warning = unknown_option_warning(argv[i]);
            if (warning.empty()) continue;
            std::fwrite(warning.data(), 1, warning.size(), stderr);
            std::fflush(stderr);
        }
    } catch (const std::bad_alloc&) {
        // A warning is no reason to fail: the run goes on as it would without the word.
    }
}

// Whether a word after the four arguments is a misspelt "--check"; a lack of memory to tell is
// taken for one, since the run would then write the file.
bool check_is_misspelt(int argc, const char* const* argv) {
    try {
        for (int i = 5; i < argc; ++i)
            if (misspells_check(argv[i])) return true;
    } catch (const std::bad_alloc&) {
        return true;
    }
    return false;
}

// Opens the files, runs the mode on them, closes them and reports the first failure in the
// mode's words, and as a diagnostic when asked, found in the template the run read. Nothing
// allocates outside the try block.
int run_mode(Mode mode, std::int32_t count_limit, const char* input_path, const char* output_path,
             RunOptions options) {
    report_out_of_memory_at_terminate(mode);
    RunFiles files;
    Failure failure;
    try {
        failure = open_run_files(input_path, output_path, options.check, files);
        if (!failed(failure)) failure = run_block_driver(mode, count_limit, files, options, input_path);
    } catch (const std::bad_alloc&) {
        failure = {FailureKind::out_of_memory};
    }
    if (files.output.file) failure = close_output_file(files, failure);
    int status = report_failure(mode, failure, input_path, output_path);
    if (!failed(failure) && files.output.comparison.differs) {
        const Comparison& comparison = files.output.comparison;
        report_difference(comparison.line, comparison.committed, comparison.generated, input_path, output_path, stderr);
        status = 1;
    }
    // In a build log that merges both streams the diagnostic must start its own line, or an
    // editor reads the message as part of the file name.
    if (options.error_locations && failed(failure) && !message_ends_line(mode, failure.kind)) print_message("\n");
    if (options.error_locations) report_diagnostic(mode, failure, {files.input, seek_from_start, read_some}, input_path, output_path, stderr);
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
        if (word == option_words[0]) options.error_locations = true;
        if (word == option_words[1]) options.line_directives = true;
        if (word == option_words[2]) options.check = true;
    }
    return options;
}

bool misspells_check(std::string_view word) {
    return word != option_words[2] && edit_distance(word, option_words[2]) <= near;
}

bool is_option_word(std::string_view word) {
    return std::find(std::begin(option_words), std::end(option_words), word) != std::end(option_words);
}

std::string unknown_option_warning(std::string_view word) {
    if (misspells_check(word))
        return std::string("argforge: error: unknown option \"")
            .append(word)
            .append("\"; did you mean \"--check\"? Nothing was run\n");
    if (!word.starts_with("--") || is_option_word(word)) return {};
    std::string warning = "argforge: warning: ignoring unknown option \"";
    warning.append(word).append("\"");
    std::string_view suggestion;
    int near_options = 0;
    for (std::string_view option : option_words) {
        if (edit_distance(word, option) <= near) {
            suggestion = option;
            ++near_options;
        }
    }
    if (near_options == 1) warning.append("; did you mean \"").append(suggestion).append("\"?");
    return warning.append("\n");
}

int run_argforge(int argc, const char* const* argv) {
    if (argc < 5) return print_usage();
    warn_about_unknown_options(argc, argv);
    // An output path that is an option word is an output forgotten: the run would write a file
    // of that name and end well. "./--line-directives" still names such a file.
    if (is_option_word(argv[4])) return print_usage();
    if (check_is_misspelt(argc, argv)) return print_usage();
    std::int32_t count_limit = parse_count_limit(argv[2]);
    RunOptions options = parse_options(argc, argv);
    for (const ModeRow& row : modes)
        if (equals_ignoring_ascii_case(argv[1], row.word)) return run_mode(row.mode, count_limit, argv[3], argv[4], options);
    // Any other word would otherwise open, and so empty, the output for nothing.
    return print_usage();
}

}  // namespace argforge
